/*
 * Reassembles one payload from packets passed to push one at a time. Each packet is framed and
 * parsed; symbol ids are deduplicated in seen_, symbols that arrive before any decoder exists wait
 * in pending_, and an accepted header builds a RaptorQ decoder and replays them. When the decoder
 * completes, finish checks the object's length and BLAKE3 digest against the header and either
 * keeps the payload, after which every push reports completion, or restarts decoding with an empty
 * seen_. Counters record rejected, damaged and accepted packets and the bytes of the accepted
 * ones.
 */
#include "glint/codes/light_receiver.hpp"

#include <raptorq/raptorq.hpp>

#include <algorithm>
#include <limits>

#include "glint/base/hash.hpp"
#include "glint/codes/light_packet.hpp"

namespace glint::codes {

namespace {

// The largest symbol a QR code can carry: the largest code less the framing
// and payload id.
constexpr std::size_t kLargestCodeSymbol = qr::kLargestCodeCapacity - kSymbolPacketOverhead;

// Adds without wrapping: a uint8_t counter at 250 plus 10 stops at 255. Comparing against kMost
// minus counter avoids forming the overflowing sum.
template <typename Counter>
void add_saturating(Counter& counter, std::uint64_t amount) {
    constexpr std::uint64_t kMost = std::numeric_limits<Counter>::max();
    counter = static_cast<Counter>(amount >= kMost - counter ? kMost : counter + amount);
}

// A symbol id holds the block number in its top byte and the ESI in its low 24 bits.
std::uint8_t sbn_of(std::uint32_t id) { return static_cast<std::uint8_t>(id >> 24); }
std::uint32_t esi_of(std::uint32_t id) { return id & 0xFFFFFFu; }

// A decoder for the header's OTI, refused unless its partition holds exactly
// the header's k source symbols. Creating it reserves nothing in proportion
// to the announced length; the payload's size is capped before this.
Result<raptorq::Decoder> decoder_for(const LightHeader& header) {
    if (header.total_len > kLargestLightPayload) return fail(CoreError::hostile_fountain_parameters());
    auto decoder = raptorq::Decoder::create(header.oti);
    if (!decoder) return fail(CoreError::hostile_fountain_parameters());
    std::uint64_t symbols = 0;
    for (std::size_t block = 0; block < decoder->block_count(); ++block) {
        symbols += decoder->source_symbols(static_cast<std::uint8_t>(block));
    }
    // For example, blocks of 100 and 99 source symbols are accepted only with a header whose k is
    // 199.
    if (symbols != header.k) return fail(CoreError::hostile_fountain_parameters());
    return std::move(*decoder);
}

}  // namespace

LightReceiver::LightReceiver() = default;
LightReceiver::~LightReceiver() = default;
LightReceiver::LightReceiver(LightReceiver&&) noexcept = default;
LightReceiver& LightReceiver::operator=(LightReceiver&&) noexcept = default;

PushOutcome LightReceiver::push(ByteView bytes) {
    if (payload_) return PushOutcome::complete(payload_);

    auto framing = check_framing(bytes);
    if (!framing) {
        add_saturating(counters_.rejected, 1);
        return PushOutcome::failed(framing.error());
    }
    if (std::holds_alternative<DamagedPacket>(*framing)) {
        add_saturating(counters_.damaged, 1);
        return PushOutcome::damaged();
    }
    const auto& intact = std::get<IntactPacket>(*framing);
    add_saturating(counters_.accepted, 1);
    // Bytes are counted for every intact packet, even one that then fails to parse.
    add_saturating(counters_.bytes, intact.length);

    auto parsed = parse_intact(intact);
    if (!parsed) return PushOutcome::failed(parsed.error());

    if (const auto* symbol = std::get_if<SymbolPacket>(&*parsed)) {
        std::uint32_t id = symbol->id_value();
        // Only a new id is fed; a repeat still reports accepted without touching the decoder.
        if (seen_.insert(id).second) {
            auto added = add_symbol(id, symbol->symbol);
            if (!added) {
                // A refused symbol is forgotten, so a later valid copy of the same id is not taken
                // for a repeat.
                seen_.erase(id);
                return PushOutcome::failed(added.error());
            }
        }
    } else {
        auto accepted = accept_header(std::get<LightHeader>(*parsed));
        if (!accepted) return PushOutcome::failed(accepted.error());
    }
    return settle();
}

PushOutcome LightReceiver::settle() {
    if (payload_) return PushOutcome::complete(payload_);
    return PushOutcome::accepted();
}

Result<void> LightReceiver::accept_header(const LightHeader& header) {
    // An identical header is a no-op and keeps the current decoder and its symbols.
    if (header_ && *header_ == header) return {};
    // Everything is checked before the current transfer is given up, so a
    // foreign or hostile code cannot interrupt it.
    auto decoder = decoder_for(header);
    if (!decoder) return fail(decoder.error());
    // A different header replaces the transfer: symbols held for the previous one are dropped.
    if (header_) {
        pending_.clear();
        seen_.clear();
    }
    decoder_ = std::make_unique<raptorq::Decoder>(std::move(*decoder));
    header_ = header;

    std::vector<PendingSymbol> pending = std::move(pending_);
    // A moved-from vector is only valid but unspecified, so it is cleared to start empty.
    pending_.clear();
    for (const auto& symbol : pending) {
        if (symbol.symbol.size() != header.block_len) {
            // Dropped, so a later copy of this id must not count as a repeat.
            seen_.erase(symbol.id);
            continue;
        }
        auto fed = feed_decoder(symbol.id, symbol.symbol);
        if (!fed) {
            // Symbols the decoder refuses are dropped; any other error, such as a digest mismatch
            // from finish, ends the replay and is returned.
            if (fed.error().kind() == CoreError::Kind::InvalidFountainPacket) {
                seen_.erase(symbol.id);
                continue;
            }
            return fail(fed.error());
        }
        if (payload_) break;
    }
    return {};
}

Result<void> LightReceiver::add_symbol(std::uint32_t id, ByteView symbol) {
    if (header_ && symbol.size() != header_->block_len) {
        return fail(CoreError::invalid_fountain_packet("symbol size"));
    }
    if (decoder_) return feed_decoder(id, symbol);
    // No header yet: keep it for later, within bounds. A symbol no code can
    // carry is never kept.
    if (pending_.size() < kMostPendingSymbols && symbol.size() <= kLargestCodeSymbol) {
        pending_.push_back({id, Bytes(symbol.begin(), symbol.end())});
    } else {
        seen_.erase(id);
    }
    return {};
}

Result<void> LightReceiver::feed_decoder(std::uint32_t id, ByteView symbol) {
    auto accepted = decoder_->add_symbol(sbn_of(id), esi_of(id), symbol);
    if (accepted == raptorq::Decoder::Accept::Rejected) {
        return fail(CoreError::invalid_fountain_packet("symbol id"));
    }
    if (decoder_->is_complete()) return finish();
    return {};
}

Result<void> LightReceiver::finish() {
    std::optional<Bytes> object = decoder_->take_object();
    if (!object || object->size() != header_->total_len) {
        restart_decoding();
        return fail(CoreError::hostile_fountain_parameters());
    }
    if (blake3(*object) == header_->digest) {
        payload_ = std::make_shared<const Bytes>(std::move(*object));
        // Once the payload is kept, the decoder and pending symbols are released and push returns
        // early from then on.
        decoder_.reset();
        pending_.clear();
        return {};
    }
    restart_decoding();
    return fail(CoreError::hash_mismatch());
}

void LightReceiver::restart_decoding() {
    // The header was accepted once, so its decoder can be made again.
    auto decoder = decoder_for(*header_);
    decoder_ = decoder ? std::make_unique<raptorq::Decoder>(std::move(*decoder)) : nullptr;
    // seen_ is emptied so every id can be fed to the new decoder; if no decoder can be made,
    // decoder_ is null and later symbols are held as pending.
    seen_.clear();
}

double LightReceiver::progress() const {
    if (payload_) return 1.0;
    if (!header_) return 0.0;
    // Counts distinct ids seen, pending and repair ids included, against k, with 0 taken as 1: for
    // k = 200, 150 ids give 0.75 and 250 ids are capped at 0.99 until the payload is verified.
    double share = static_cast<double>(seen_.size()) / static_cast<double>(std::max<std::uint32_t>(header_->k, 1));
    return std::min(0.99, share);
}

GridHint LightReceiver::grid_hint() {
    if (header_) {
        return {std::max<std::uint32_t>(header_->params.columns, 1), std::max<std::uint32_t>(header_->params.rows, 1)};
    }
    // Without a header, successive calls alternate between 1 × 1 and 3 × 2.
    std::uint32_t before = grid_hint_counter_++;
    return before % 2 == 0 ? GridHint{1, 1} : GridHint{3, 2};
}

}  // namespace glint::codes
