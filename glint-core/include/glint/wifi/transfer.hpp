#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "glint/base/bytes.hpp"
#include "glint/base/core_error.hpp"
#include "glint/base/hash.hpp"
#include "glint/base/spool_file.hpp"
#include "glint/wifi/fast_session.hpp"
#include "glint/wifi/payload_source.hpp"

namespace glint::wifi {

// Transfer messages: the first plaintext byte is the type. Stop, from the
// receiving side, ends a transfer its user no longer wants; it may come in
// place of the resume request or between chunks.
enum class TransferMessage : std::uint8_t { Offer = 4, ResumeRequest = 5, Chunk = 6, Done = 7, Receipt = 8, Stop = 9 };

inline constexpr std::size_t kTransferChunkSize = 1'048'576;
// The most a receiving device agrees to hold: 50 GiB.
inline constexpr std::uint64_t kMaxFetchTotal = 53'687'091'200;

// Called with (bytes done, bytes total) after every chunk.
using TransferProgress = std::function<void(std::uint64_t, std::uint64_t)>;

class ResumeStore;
class ArrivalHasher;

// Shown every received byte once, in order from the first, on a thread of
// the receive's own (the one that hashes what arrives).
using ArrivalObserver = std::function<void(std::uint64_t offset, ByteView bytes)>;

// What a receiving device keeps across the connections of one receive.
// The payload goes into a spool file as it arrives, so memory does not grow with it.
struct FetchProgress {
    std::uint64_t total = 0;
    Digest hash{};
    SpoolFile file;
    std::uint64_t offset = 0;  // bytes [0, offset) are written
    // Hashes the filled bytes as they are written, so that the end needs no second pass.
    std::shared_ptr<ArrivalHasher> hasher;
    // The store `file` is kept in across restarts, when it is.
    ResumeStore* store = nullptr;
};

// How the sending side ends when the receiving side sent Stop (between
// chunks, or in place of the resume request or the receipt).
inline CoreError receiver_stopped() { return CoreError::fast("receiver stopped"); }

// Sending side of one connection: offer, serve from the requested offset, wait for the receipt.
Result<void> offer(FastSession& session, ByteView payload, const TransferProgress& progress);
// The same with the payload's BLAKE3 hash already known (it does not change
// between connections), each chunk read from `payload` into the sealing buffer.
Result<void> offer(FastSession& session, const PayloadSource& payload, const Digest& payload_hash,
                   const TransferProgress& progress);

// Where and how a receiving device keeps what arrives.
struct FetchOptions {
    // A new payload goes into a spool file here. Before the sender sends
    // anything, room is asked for it there and, with a `delivery_folder`
    // (where the item is written while the spool file still holds the
    // payload), room for it there too: twice on one file system when both
    // share it.
    std::filesystem::path spool_folder = default_spool_folder();
    std::filesystem::path delivery_folder;
    // Once set (looked at after the offer and after every chunk) the sender
    // is told Stop, what was kept is dropped with its file and the result is
    // `Cancelled`.
    const std::atomic<bool>* cancel = nullptr;
    // When given, a new payload is spooled in (and picked up again from)
    // this store's file for it instead, so that a receive started again
    // after this process ended resumes. The file is removed once the payload
    // arrived whole and when what it held does not match the offered hash.
    ResumeStore* resume = nullptr;
    // Told (bytes kept, total) when a payload picks up bytes the store kept.
    TransferProgress resumed;
    // Sees the payload's bytes as they arrive (those a store kept first).
    ArrivalObserver observe;
};

// Receiving side of one connection. Keeps `kept` when the peer offers the same
// payload again, so that the transfer resumes where it broke off. When the
// spool file cannot be written (a full disk), `kept` is dropped with it:
// there is nothing to resume.
Result<SpoolFile> fetch(FastSession& session, std::optional<FetchProgress>& kept, const TransferProgress& progress,
                        const FetchOptions& options = {});

}  // namespace glint::wifi
