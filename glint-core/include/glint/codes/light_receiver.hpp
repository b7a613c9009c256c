#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

#include "glint/base/bytes.hpp"
#include "glint/base/core_error.hpp"
#include "glint/codes/light_header.hpp"
#include "glint/codes/payload_cap.hpp"

namespace raptorq {
class Decoder;
}

namespace glint::codes {

// The largest payload a light sender ever sends (the raised size cap). A
// header announcing more is refused before anything is reserved for it.
inline constexpr std::uint64_t kLargestLightPayload = kRaisedLightPayloadCap;

// Symbols kept while no header is known.
inline constexpr std::size_t kMostPendingSymbols = 65'536;

// What one push did.
struct PushOutcome {
    enum class Kind { Complete, Accepted, Damaged, Error };

    Kind kind = Kind::Accepted;
    // Complete: the payload. Shared and immutable, so every completed push
    // hands it out without copying up to 128 MiB on the caller's thread.
    std::shared_ptr<const Bytes> payload;
    std::optional<CoreError> error;  // Error

    static PushOutcome complete(std::shared_ptr<const Bytes> payload) {
        return {Kind::Complete, std::move(payload), std::nullopt};
    }
    static PushOutcome accepted() { return {Kind::Accepted, {}, std::nullopt}; }
    static PushOutcome damaged() { return {Kind::Damaged, {}, std::nullopt}; }
    static PushOutcome failed(CoreError error) { return {Kind::Error, {}, std::move(error)}; }
};

struct ReceiverCounters {
    std::uint64_t bytes = 0;  // of packets that passed the check
    std::uint32_t accepted = 0;  // packets that passed the check, repeats included
    std::uint32_t damaged = 0;  // check failed
    std::uint32_t rejected = 0;  // not a packet of this format
};

struct GridHint {
    std::uint32_t columns = 1;
    std::uint32_t rows = 1;
    friend bool operator==(const GridHint&, const GridHint&) = default;
};

// Collects light packets in any order, with repeats and damage, and rebuilds
// the payload that the latest header describes. Hands out only a payload
// whose BLAKE3 digest matches the header. Belongs to one thread.
class LightReceiver {
public:
    LightReceiver();
    ~LightReceiver();
    LightReceiver(LightReceiver&&) noexcept;
    LightReceiver& operator=(LightReceiver&&) noexcept;

    PushOutcome push(ByteView packet);

    // 0 without a header, 1 once complete, else the share of distinct
    // symbols seen, at most 0.99.
    double progress() const;
    // How many codes to look for in one camera image: the header's grid, or
    // alternately 1 × 1 and 3 × 2 while no header is known.
    GridHint grid_hint();

    const ReceiverCounters& counters() const { return counters_; }
    const std::optional<LightHeader>& header() const { return header_; }
    std::size_t seen_count() const { return seen_.size(); }
    bool is_complete() const { return payload_ != nullptr; }
    // The payload once complete, else null.
    const std::shared_ptr<const Bytes>& payload() const { return payload_; }

private:
    struct PendingSymbol {
        std::uint32_t id;
        Bytes symbol;
    };

    Result<void> accept_header(const LightHeader& header);
    Result<void> add_symbol(std::uint32_t id, ByteView symbol);
    Result<void> feed_decoder(std::uint32_t id, ByteView symbol);
    Result<void> finish();
    void restart_decoding();
    PushOutcome settle();

    std::vector<PendingSymbol> pending_;
    std::unique_ptr<raptorq::Decoder> decoder_;
    std::shared_ptr<const Bytes> payload_;
    std::optional<LightHeader> header_;
    std::unordered_set<std::uint32_t> seen_;
    ReceiverCounters counters_;
    std::uint32_t grid_hint_counter_ = 0;
};

}  // namespace glint::codes
