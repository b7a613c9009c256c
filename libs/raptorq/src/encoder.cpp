/*
 * Keeps a copy of the object and produces encoding symbols on demand, one block at a time. An ESI
 * below K is read straight out of the object. A repair symbol needs the block's intermediate
 * symbols. prepare computes these once per block: it fills slots with the source symbols and runs
 * a plan taken from PlanCache, which shares one plan per K' across encoders and threads and drops
 * the least recently used plans. The repair symbol is then the XOR of the slots for the columns
 * that encoding_columns names.
 */
#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <stdexcept>

#include "block_params.hpp"
#include "gf256.hpp"
#include "layout.hpp"
#include "plan.hpp"
#include "raptorq/raptorq.hpp"
#include "symbol_buffer.hpp"

namespace raptorq {

using namespace detail;

namespace {

// Plans for the source symbols alone, one per K', made once and shared by
// all encoders, blocks and threads that need it. The most recently used
// are kept up to a total size (a plan takes some 220 bytes per symbol); a
// plan in use stays alive while its blocks hold it.
class PlanCache {
public:
    static PlanCache& instance() {
        // Never destroyed: a detached thread may still use it while the
        // process exits and runs the destructors of statics.
        static PlanCache& cache = *new PlanCache;
        return cache;
    }

    // Finds or adds the entry for bp.k_prime under the lock, then builds its plan outside the lock
    // through call_once. Concurrent callers for one K' wait for a single build, while other K'
    // values go ahead. If make_plan throws, call_once leaves the flag unset, so a later call tries
    // the build again.
    std::shared_ptr<const Plan> get(const BlockParams& bp) {
        std::shared_ptr<Entry> e;
        {
            std::lock_guard lock(mutex_);
            auto it =
                std::find_if(entries_.begin(), entries_.end(), [&](const auto& x) { return x->k_prime == bp.k_prime; });
            if (it == entries_.end()) {
                entries_.push_back(std::make_shared<Entry>());
                entries_.back()->k_prime = bp.k_prime;
                // kept sums K' over every entry, the new one included. The oldest entries at the
                // front are dropped until the sum fits, but the last one left is never dropped.
                // For example, entries of 101000 and 55 plus a new 100000 give 201055, so the
                // front 101000 goes and 100055 remains.
                std::uint64_t kept = 0;
                for (const auto& x : entries_) kept += x->k_prime;
                while (entries_.size() > 1 && kept > kKeepSymbols) {
                    kept -= entries_.front()->k_prime;
                    entries_.erase(entries_.begin());
                }
                // The erasures invalidate it, and they only ever remove from the front, so the new
                // entry is still the last one.
                it = entries_.end() - 1;
            }
            e = *it;
            // Moving the entry to the end keeps the front as the least recently used entry, which
            // is the first to be evicted.
            std::rotate(it, it + 1, entries_.end());  // most recent last
        }
        std::call_once(e->once, [&] {
            // The plan covers internal ids 0 to K'-1, the padding ids included, which is the set
            // of rows prepare supplies.
            std::vector<std::uint32_t> isis(bp.k_prime);
            for (std::uint32_t i = 0; i < bp.k_prime; ++i) isis[i] = i;
            auto plan = make_plan(bp, isis);
            if (!plan) throw std::logic_error("raptorq: source symbols do not determine the block");
            e->plan = std::make_shared<const Plan>(std::move(*plan));
        });
        return e->plan;
    }

private:
    // Bounds the sum of K' over the cached entries, not the number of entries.
    static constexpr std::uint64_t kKeepSymbols = 200000;
    struct Entry {
        std::uint32_t k_prime = 0;
        std::once_flag once;
        std::shared_ptr<const Plan> plan;
    };
    std::mutex mutex_;
    std::vector<std::shared_ptr<Entry>> entries_;
};

// Held through unique_ptr because the mutex and the atomic cannot be moved, so the blocks could
// not sit by value in a growing vector.
struct EncoderBlock {
    BlockParams bp;
    std::mutex mutex;
    std::atomic<bool> prepared{false};
    SymbolBuffer slots;
    std::shared_ptr<const Plan> plan;
};

}  // namespace

struct Encoder::Impl {
    Oti oti;
    Layout layout;
    ZeroedBytes object_bytes;
    std::span<const std::uint8_t> object;
    std::vector<std::unique_ptr<EncoderBlock>> blocks;

    Impl(std::span<const std::uint8_t> data, const Oti& o) : oti(o), layout(o), object_bytes(data.size()) {
        // The copy is skipped for empty input, whose data pointer may be null.
        if (!data.empty()) std::memcpy(object_bytes.data(), data.data(), data.size());
        object = {object_bytes.data(), data.size()};
        for (std::uint32_t b = 0; b < layout.blocks(); ++b) {
            auto block = std::make_unique<EncoderBlock>();
            block->bp = block_params(layout.block_symbols(b));
            blocks.push_back(std::move(block));
        }
    }

    EncoderBlock& block(std::uint8_t sbn) {
        if (sbn >= blocks.size()) throw std::out_of_range("raptorq: no such source block");
        return *blocks[sbn];
    }

    // Double-checked: the acquire load lets prepared blocks skip the mutex. The release store
    // comes after slots and plan are set, so a reader that sees true also sees both. The slots are
    // built in a local first, so a throw leaves the block unprepared and retryable.
    void prepare(std::uint8_t sbn, EncoderBlock& b) {
        if (b.prepared.load(std::memory_order_acquire)) return;
        std::lock_guard lock(b.mutex);
        if (b.prepared.load(std::memory_order_relaxed)) return;
        auto plan = PlanCache::instance().get(b.bp);
        SymbolBuffer slots(oti.symbol_size);
        slots.resize(plan->slot_count);
        // Each source symbol m goes into the slot for row m. run_plan then turns the slots into
        // intermediate symbols in place, and those are found later through plan->column_slot.
        for (std::uint32_t m = 0; m < b.bp.k; ++m) layout.read_symbol(object, sbn, m, slots.slot(held_slot(b.bp, m)));
        run_plan(*plan, slots.data(), slots.stride(), slots.symbol_size());
        b.slots = std::move(slots);
        b.plan = std::move(plan);
        b.prepared.store(true, std::memory_order_release);
    }
};

Encoder::Encoder(std::span<const std::uint8_t> object, const Oti& oti) {
    if (auto ok = validate_oti(oti); !ok) throw std::invalid_argument("raptorq: " + std::string(ok.error().message()));
    if (object.size() != oti.transfer_length) throw std::invalid_argument("raptorq: object length differs from F");
    impl_ = std::make_unique<Impl>(object, oti);
}

// Checks the same conditions as the constructor, but returns them as errors; only bad_alloc is
// caught from the construction.
Result<Encoder> Encoder::create(std::span<const std::uint8_t> object, const Oti& oti) {
    if (auto ok = validate_oti(oti); !ok) return std::unexpected(ok.error());
    if (object.size() != oti.transfer_length) return std::unexpected(Error::Kind::ObjectLengthMismatch);
    try {
        return Encoder(object, oti);
    } catch (const std::bad_alloc&) {
        return std::unexpected(Error::Kind::OutOfMemory);
    }
}

Encoder::~Encoder() = default;
Encoder::Encoder(Encoder&&) noexcept = default;
Encoder& Encoder::operator=(Encoder&&) noexcept = default;

const Oti& Encoder::oti() const { return impl_->oti; }
std::size_t Encoder::block_count() const { return impl_->blocks.size(); }
// An out-of-range sbn throws here, through block().
std::uint32_t Encoder::source_symbols(std::uint8_t sbn) const { return impl_->block(sbn).bp.k; }

void Encoder::symbol(std::uint8_t sbn, std::uint32_t esi, std::span<std::uint8_t> out) {
    EncoderBlock& b = impl_->block(sbn);
    const std::size_t t = impl_->oti.symbol_size;
    if (out.size() < t) throw std::invalid_argument("raptorq: output shorter than a symbol");
    if (esi > kMaxEsi) throw std::out_of_range("raptorq: ESI beyond 24 bits");
    // Systematic ESIs return the source bytes directly and never trigger a solve.
    if (esi < b.bp.k) {
        impl_->layout.read_symbol(impl_->object, sbn, esi, out.data());
        return;
    }
    // The first repair request for a block pays for the solve; later requests take only the
    // acquire load.
    impl_->prepare(sbn, b);
    std::vector<std::uint32_t> cols;
    // Repair ESIs skip the padding ids, so with K = 10 and K' = 13, ESI 10 becomes internal id 13.
    encoding_columns(b.bp, isi_of(b.bp, esi), cols);
    // Never empty: the LT part of a tuple names d >= 1 distinct columns.
    std::memcpy(out.data(), b.slots.slot(b.plan->column_slot[cols[0]]), t);
    for (std::size_t i = 1; i < cols.size(); ++i) symbol_xor(out.data(), b.slots.slot(b.plan->column_slot[cols[i]]), t);
}

std::vector<std::uint8_t> Encoder::symbol(std::uint8_t sbn, std::uint32_t esi) {
    std::vector<std::uint8_t> out(impl_->oti.symbol_size);
    symbol(sbn, esi, out);
    return out;
}

// Lets a caller run a block's solve ahead of time, for instance on another thread.
void Encoder::prepare_block(std::uint8_t sbn) { impl_->prepare(sbn, impl_->block(sbn)); }

bool Encoder::block_prepared(std::uint8_t sbn) const {
    return impl_->block(sbn).prepared.load(std::memory_order_acquire);
}

}  // namespace raptorq
