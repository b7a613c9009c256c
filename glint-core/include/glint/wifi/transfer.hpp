#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "glint/base/bytes.hpp"
#include "glint/base/core_error.hpp"
#include "glint/base/hash.hpp"
#include "glint/wifi/fast_session.hpp"
#include "glint/wifi/payload_buffer.hpp"

namespace glint::wifi {

// Transfer messages: the first plaintext byte is the type.
enum class TransferMessage : std::uint8_t { Offer = 4, ResumeRequest = 5, Chunk = 6, Done = 7, Receipt = 8 };

inline constexpr std::size_t kTransferChunkSize = 1'048'576;
// The most a receiving device agrees to hold: 50 GiB.
inline constexpr std::uint64_t kMaxFetchTotal = 53'687'091'200;

// Called with (bytes done, bytes total) after every chunk.
using TransferProgress = std::function<void(std::uint64_t, std::uint64_t)>;

// What a receiving device keeps across the connections of one receive.
struct FetchProgress {
    std::uint64_t total = 0;
    Digest hash{};
    PayloadBuffer buffer;
    std::uint64_t offset = 0;  // bytes [0, offset) are filled
    // Hash of the filled bytes so far, so that the end needs no second pass.
    std::unique_ptr<Blake3Hasher> hasher;
};

// Sending side of one connection: offer, serve from the requested offset, wait for the receipt.
Result<void> offer(FastSession& session, ByteView payload, const TransferProgress& progress);
// The same with the payload's BLAKE3 hash already known (it does not change between connections).
Result<void> offer(FastSession& session, ByteView payload, const Digest& payload_hash,
                   const TransferProgress& progress);

// Receiving side of one connection. Keeps `kept` when the peer offers the same
// payload again, so that the transfer resumes where it broke off.
Result<PayloadBuffer> fetch(FastSession& session, std::optional<FetchProgress>& kept,
                            const TransferProgress& progress);

}  // namespace glint::wifi
