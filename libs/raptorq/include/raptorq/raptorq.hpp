#pragma once

// RFC 6330 RaptorQ forward error correction: object partitioning, OTI,
// an encoder producing source and repair symbols on demand, and a decoder
// that rebuilds the object from any sufficient set of symbols.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "raptorq/error.hpp"

namespace raptorq {

// Transmission parameters (RFC 6330 section 3.3.2 and 3.3.3).
struct Oti {
    std::uint64_t transfer_length = 0;  // F, at most 946270874880
    std::uint16_t symbol_size = 0;  // T
    std::uint8_t source_blocks = 0;  // Z
    std::uint16_t sub_blocks = 0;  // N
    std::uint8_t alignment = 0;  // Al

    // The 12 bytes: Common FEC OTI (8) followed by Scheme-Specific (4).
    std::array<std::uint8_t, 12> serialize() const;
    friend bool operator==(const Oti&, const Oti&) = default;
};

// Derives Z and N for an object (section 4.3) from F, T, Al, SS and WS.
// Fails when the parameters cannot describe a valid partition.
Result<Oti> make_oti(std::uint64_t transfer_length, std::uint16_t symbol_size, std::uint8_t alignment,
                     std::uint32_t sub_symbol_size, std::uint64_t working_memory);

// Parses and checks 12 OTI bytes; refuses inconsistent parameters.
Result<Oti> parse_oti(std::span<const std::uint8_t> bytes);

// Checks that parameters describe a valid partition (what parse_oti checks).
Result<void> validate_oti(const Oti& oti);

// Payload id (section 3.2): SBN (1 byte) and ESI (24 bits), big-endian.
struct PayloadId {
    std::uint8_t sbn = 0;
    std::uint32_t esi = 0;
    std::array<std::uint8_t, 4> serialize() const;
    static PayloadId parse(std::span<const std::uint8_t, 4> bytes);
};

constexpr std::uint32_t kMaxEsi = (1u << 24) - 1;

// Encoder for a whole object. Source symbols are available at once; the
// intermediate symbols of a block (needed for repair symbols) are computed
// on the first request for that block, or ahead of time with prepare_block.
// prepare_block and repair_symbol may be called from several threads for
// different blocks; calls for one block are serialised internally.
class Encoder {
public:
    // oti must be valid (validate_oti) and object exactly F bytes long;
    // throws std::invalid_argument otherwise. create() reports it instead.
    Encoder(std::span<const std::uint8_t> object, const Oti& oti);
    static Result<Encoder> create(std::span<const std::uint8_t> object, const Oti& oti);
    ~Encoder();
    Encoder(Encoder&&) noexcept;
    Encoder& operator=(Encoder&&) noexcept;

    const Oti& oti() const;
    std::size_t block_count() const;
    // K of block sbn (number of source symbols).
    std::uint32_t source_symbols(std::uint8_t sbn) const;
    // Symbol of block sbn with ESI esi: a source symbol when esi < K, else a
    // repair symbol (esi up to kMaxEsi). Writes T bytes into out.
    void symbol(std::uint8_t sbn, std::uint32_t esi, std::span<std::uint8_t> out);
    std::vector<std::uint8_t> symbol(std::uint8_t sbn, std::uint32_t esi);
    // Computes the intermediate symbols of block sbn now (idempotent).
    void prepare_block(std::uint8_t sbn);
    bool block_prepared(std::uint8_t sbn) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Decoder for a whole object, created from the OTI alone. It holds only the
// symbols it receives (at most K + 40 per block) until a block decodes, then
// that block's bytes. Use one decoder from one thread at a time.
class Decoder {
public:
    enum class Accept {
        Accepted,  // stored (and maybe completed its block)
        Duplicate,  // already held, its block already decoded, or not needed
        // (the block holds K + 40 symbols and still cannot solve)
        Rejected,  // unknown SBN, ESI out of range or wrong length; no state changed
    };

    static Result<Decoder> create(std::span<const std::uint8_t> oti_bytes);
    explicit Decoder(const Oti& oti);  // oti must come from make_oti/parse_oti
    ~Decoder();
    Decoder(Decoder&&) noexcept;
    Decoder& operator=(Decoder&&) noexcept;

    const Oti& oti() const;
    std::size_t block_count() const;
    std::uint32_t source_symbols(std::uint8_t sbn) const;

    // Adds one symbol; a block is solved as soon as it holds enough symbols.
    Accept add_symbol(std::uint8_t sbn, std::uint32_t esi, std::span<const std::uint8_t> data);
    bool block_decoded(std::uint8_t sbn) const;
    bool is_complete() const;
    std::size_t symbols_held() const;  // over all undecoded blocks
    // The object, once complete (moved out; the decoder then holds nothing).
    std::optional<std::vector<std::uint8_t>> take_object();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace raptorq
