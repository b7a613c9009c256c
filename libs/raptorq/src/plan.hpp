#pragma once

// Solving for the intermediate symbols of a block. The work splits in two:
// make_plan looks only at which symbols are held (their internal ids) and
// derives the exact sequence of symbol operations that turns them into the
// intermediate symbols; run_plan then applies those operations to the
// symbol bytes. A plan depends only on K' and the ids, so the encoder makes
// one per K' and reuses it for every block of that size.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "block_params.hpp"
#include "symbol_buffer.hpp"

namespace raptorq::detail {

struct SymbolOp {
    enum Kind : std::uint32_t { Xor, Fma, Scale };
    std::uint32_t dst;
    std::uint32_t src : 22;  // slots stay far below 2^22
    std::uint32_t kind : 2;
    std::uint32_t coef : 8;
};
static_assert(sizeof(SymbolOp) == 8);

// A growable run of operations in zeroed, huge-page-backed memory: plans
// for large blocks hold millions of them.
class OpList {
public:
    void push_back(const SymbolOp& op) {
        if (size_ == capacity_) grow();
        ops()[size_++] = op;
    }
    std::size_t size() const { return size_; }
    SymbolOp* begin() const { return ops(); }
    SymbolOp* end() const { return ops() + size_; }
    void truncate(std::size_t n) { size_ = n < size_ ? n : size_; }
    void reserve(std::size_t n);

private:
    SymbolOp* ops() const { return reinterpret_cast<SymbolOp*>(bytes_.data()); }
    void grow() { reserve(capacity_ < 1024 ? 1024 : capacity_ * 2); }
    ZeroedBytes bytes_;
    std::size_t size_ = 0, capacity_ = 0;
};

// One column of the HDPC running sum: scratch = alpha * scratch + x, then
// added into the HDPC rows a and b (kNoSlot where absent).
struct ChainStep {
    static constexpr std::uint32_t kNoSlot = 0xFFFFFFFFu;
    std::uint32_t x, a, b;
};

struct Plan {
    // Slots the symbol buffer must hold: S LDPC rows, H HDPC rows, one per
    // held symbol, then one scratch slot. The LDPC, HDPC and scratch slots
    // start out zero.
    std::uint32_t slot_count = 0;
    OpList ops;
    // The first chain_at operations run, then the chain steps on the scratch
    // slot, then the remaining operations.
    std::size_t chain_at = 0;
    std::vector<ChainStep> chain;
    // After run_plan, intermediate symbol c is in slot column_slot[c].
    std::vector<std::uint32_t> column_slot;
    std::uint32_t inactivated = 0;  // columns solved densely (for measurements)
};

// Slot of the i-th held symbol.
constexpr std::uint32_t held_slot(const BlockParams& bp, std::uint32_t i) { return bp.s + bp.h + i; }

// Builds the plan for the held symbols with internal ids `isis` (distinct);
// fails when they do not determine the intermediate symbols.
std::optional<Plan> make_plan(const BlockParams& bp, std::span<const std::uint32_t> isis);

// Applies a plan to `slots` (plan.slot_count slots of `stride` bytes, each
// symbol `symbol_size` bytes long).
void run_plan(const Plan& plan, std::uint8_t* slots, std::size_t stride, std::size_t symbol_size);

}  // namespace raptorq::detail
