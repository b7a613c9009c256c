#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "block_params.hpp"
#include "gf256.hpp"
#include "layout.hpp"
#include "plan.hpp"
#include "raptorq/raptorq.hpp"
#include "symbol_buffer.hpp"

namespace raptorq {

using namespace detail;

namespace {

// Symbols kept beyond K for a block that will not solve yet. Each extra
// symbol cuts the chance of failure by a factor of about 256, so a block
// still short of rank after this many is not worth more memory.
constexpr std::uint32_t kMaxExtraSymbols = 40;

struct DecoderBlock {
    BlockParams bp;
    bool decoded = false;
    std::unordered_set<std::uint32_t> esis;
    // Internal ids of the rows held: the padding ids first, then the symbols
    // in arrival order; slot held_slot(bp, i) holds row i.
    std::vector<std::uint32_t> isis;
    SymbolBuffer slots;
    std::uint32_t next_attempt = 0;  // rows (isis) needed before the next solve
    std::uint32_t failures = 0;  // solves that lacked rank
    std::vector<std::uint8_t> bytes;  // the decoded block's share of the object

    std::uint32_t received() const { return static_cast<std::uint32_t>(esis.size()); }
};

}  // namespace

struct Decoder::Impl {
    Oti oti;
    Layout layout;
    std::vector<DecoderBlock> blocks;
    std::size_t decoded_blocks = 0;
    std::optional<std::vector<std::uint8_t>> object;

    explicit Impl(const Oti& o) : oti(o), layout(o), blocks(o.source_blocks) {
        for (std::uint32_t b = 0; b < blocks.size(); ++b) {
            blocks[b].bp = block_params(layout.block_symbols(b));
            blocks[b].next_attempt = blocks[b].bp.k_prime;
        }
    }

    Accept add(std::uint8_t sbn, std::uint32_t esi, std::span<const std::uint8_t> data) {
        if (sbn >= blocks.size() || esi > kMaxEsi || data.size() != oti.symbol_size) return Accept::Rejected;
        DecoderBlock& b = blocks[sbn];
        if (b.decoded || b.esis.contains(esi)) return Accept::Duplicate;
        if (b.received() >= b.bp.k + kMaxExtraSymbols) return Accept::Duplicate;
        try {
            store(b, esi, data);
        } catch (const std::bad_alloc&) {
            return Accept::Rejected;
        }
        if (b.isis.size() >= b.next_attempt) try_solve(sbn, b);
        return Accept::Accepted;
    }

    // Keeps the symbol; leaves the block as it was if memory runs out.
    void store(DecoderBlock& b, std::uint32_t esi, std::span<const std::uint8_t> data) {
        if (b.isis.empty()) {
            // The padding rows come first; set up in full or not at all.
            SymbolBuffer slots(oti.symbol_size);
            slots.resize(b.bp.s + b.bp.h + (b.bp.k_prime - b.bp.k));
            std::vector<std::uint32_t> isis;
            isis.reserve(b.bp.k_prime - b.bp.k + 64);
            for (std::uint32_t x = b.bp.k; x < b.bp.k_prime; ++x) isis.push_back(x);
            b.slots = std::move(slots);
            b.isis = std::move(isis);
        }
        const std::size_t slot = held_slot(b.bp, static_cast<std::uint32_t>(b.isis.size()));
        // Make room first (growing geometrically), so the id lists and the
        // slots never disagree.
        if (b.isis.size() == b.isis.capacity()) b.isis.reserve(2 * b.isis.capacity() + 64);
        if (static_cast<double>(b.esis.size() + 1) >
            static_cast<double>(b.esis.bucket_count()) * b.esis.max_load_factor())
            b.esis.reserve(2 * b.esis.size() + 64);
        b.slots.resize(slot + 1);
        try {
            b.esis.insert(esi);
        } catch (...) {
            b.slots.resize(slot);
            throw;
        }
        std::memcpy(b.slots.slot(slot), data.data(), data.size());
        b.isis.push_back(isi_of(b.bp, esi));
    }

    void try_solve(std::uint8_t sbn, DecoderBlock& b) {
        std::optional<Plan> plan;
        try {
            plan = make_plan(b.bp, b.isis);
        } catch (const std::bad_alloc&) {}
        if (!plan) {
            retry_later(b);
            return;
        }
        try {
            finish_block(sbn, b, *plan);
        } catch (const std::bad_alloc&) {
            b.bytes.clear();
            b.slots.resize(plan->slot_count - 1);
            retry_later(b);
        }
    }

    // A failed solve is retried with 1, 2, 4, 8, ... more symbols (the first
    // retries almost always succeed), and once more with the most a block
    // keeps, so symbols chosen to keep the rank short cannot make every
    // arriving symbol pay for a full solve.
    void retry_later(DecoderBlock& b) {
        ++b.failures;
        const std::uint32_t gap = b.failures <= 2 ? 1 : 1u << std::min<std::uint32_t>(b.failures - 2, 20);
        const std::uint32_t padding = b.bp.k_prime - b.bp.k;
        const std::uint32_t last = padding + b.bp.k + kMaxExtraSymbols;
        const std::uint32_t held = static_cast<std::uint32_t>(b.isis.size());
        b.next_attempt = held >= last ? UINT32_MAX : std::min(held + gap, last);
    }

    void finish_block(std::uint8_t sbn, DecoderBlock& b, const Plan& plan) {
        const std::uint32_t t = oti.symbol_size;
        // The last block decodes straight into the object; earlier ones keep
        // their bytes until then.
        const bool last = decoded_blocks + 1 == blocks.size();
        std::vector<std::uint8_t> whole;
        std::span<std::uint8_t> dest;
        if (last) {
            whole.resize(oti.transfer_length);
            dest = std::span(whole).subspan(layout.block_offset(sbn), layout.block_length(sbn));
        } else {
            b.bytes.resize(layout.block_length(sbn));
            dest = b.bytes;
        }
        b.slots.resize(plan.slot_count);  // adds the zeroed scratch slot
        // Source symbols received as they are go straight out; the solve
        // below overwrites their slots.
        std::vector<std::uint8_t> have(b.bp.k, 0);
        const std::uint32_t padding = b.bp.k_prime - b.bp.k;
        for (std::uint32_t i = padding; i < b.isis.size(); ++i) {
            const std::uint32_t x = b.isis[i];
            if (x >= b.bp.k) continue;
            layout.write_symbol(dest, sbn, x, b.slots.slot(held_slot(b.bp, i)));
            have[x] = 1;
        }
        std::vector<std::uint8_t> symbol(t);
        std::vector<std::uint32_t> cols;
        cols.reserve(64);
        // Nothing below allocates, so a failure above leaves the block intact.
        run_plan(plan, b.slots.data(), b.slots.stride(), t);
        // A missing source symbol is the sum of its intermediate symbols;
        // unless sub-blocks or the object's end split it, it is summed in place.
        const bool whole_symbols = oti.sub_blocks == 1;
        for (std::uint32_t m = 0; m < b.bp.k; ++m) {
            if (have[m]) continue;
            encoding_columns(b.bp, m, cols);
            const bool in_place = whole_symbols && std::size_t{m + 1} * t <= dest.size();
            std::uint8_t* out = in_place ? dest.data() + std::size_t{m} * t : symbol.data();
            std::memcpy(out, b.slots.slot(plan.column_slot[cols[0]]), t);
            for (std::size_t i = 1; i < cols.size(); ++i) symbol_xor(out, b.slots.slot(plan.column_slot[cols[i]]), t);
            if (!in_place) layout.write_symbol(dest, sbn, m, symbol.data());
        }
        b.decoded = true;
        b.slots.release();
        std::unordered_set<std::uint32_t>().swap(b.esis);
        std::vector<std::uint32_t>().swap(b.isis);
        ++decoded_blocks;
        if (last) assemble(std::move(whole));
    }

    void assemble(std::vector<std::uint8_t> out) {
        for (std::uint32_t sbn = 0; sbn < blocks.size(); ++sbn) {
            auto& bytes = blocks[sbn].bytes;
            if (!bytes.empty()) std::memcpy(out.data() + layout.block_offset(sbn), bytes.data(), bytes.size());
            std::vector<std::uint8_t>().swap(bytes);
        }
        object = std::move(out);
    }
};

Result<Decoder> Decoder::create(std::span<const std::uint8_t> oti_bytes) {
    auto oti = parse_oti(oti_bytes);
    if (!oti) return std::unexpected(oti.error());
    try {
        return Decoder(*oti);
    } catch (const std::bad_alloc&) {
        return std::unexpected(Error::Kind::OutOfMemory);
    }
}

Decoder::Decoder(const Oti& oti) {
    if (auto ok = validate_oti(oti); !ok) throw std::invalid_argument("raptorq: " + std::string(ok.error().message()));
    impl_ = std::make_unique<Impl>(oti);
}

Decoder::~Decoder() = default;
Decoder::Decoder(Decoder&&) noexcept = default;
Decoder& Decoder::operator=(Decoder&&) noexcept = default;

const Oti& Decoder::oti() const { return impl_->oti; }
std::size_t Decoder::block_count() const { return impl_->blocks.size(); }
std::uint32_t Decoder::source_symbols(std::uint8_t sbn) const {
    return sbn < impl_->blocks.size() ? impl_->blocks[sbn].bp.k : 0;
}

Decoder::Accept Decoder::add_symbol(std::uint8_t sbn, std::uint32_t esi, std::span<const std::uint8_t> data) {
    return impl_->add(sbn, esi, data);
}

bool Decoder::block_decoded(std::uint8_t sbn) const { return sbn < impl_->blocks.size() && impl_->blocks[sbn].decoded; }

bool Decoder::is_complete() const { return impl_->decoded_blocks == impl_->blocks.size(); }

std::size_t Decoder::symbols_held() const {
    std::size_t n = 0;
    for (const auto& b : impl_->blocks)
        if (!b.decoded) n += b.received();
    return n;
}

std::optional<std::vector<std::uint8_t>> Decoder::take_object() {
    if (!impl_->object) return std::nullopt;
    auto out = std::move(impl_->object);
    impl_->object.reset();
    return out;
}

}  // namespace raptorq
