#include "plan.hpp"

#include <algorithm>
#include <cstring>

#include "gf256.hpp"

namespace raptorq::detail {

namespace {

enum class ColState : std::uint8_t { Active, Pivot, Inactive };

// Refuse dense systems whose coefficient matrix alone would be huge; such a
// system only arises from a pathological set of held symbols.
constexpr std::size_t kMaxDenseBytes = std::size_t{1} << 28;

struct SparseRows {
    std::vector<std::uint32_t> off{0};
    std::vector<std::uint32_t> cols;

    void add(const std::vector<std::uint32_t>& row) {
        cols.insert(cols.end(), row.begin(), row.end());
        off.push_back(static_cast<std::uint32_t>(cols.size()));
    }
    std::span<const std::uint32_t> row(std::uint32_t r) const {
        return {cols.data() + off[r], cols.data() + off[r + 1]};
    }
    std::uint32_t count() const { return static_cast<std::uint32_t>(off.size() - 1); }
};

// Rows with their count of still-active columns, bucketed by that count so
// the row with the fewest can be found quickly. Counts only go down.
class RowQueue {
public:
    RowQueue(const std::vector<std::uint32_t>& counts, const std::vector<std::uint8_t>& done)
        : counts_(counts), done_(done) {
        std::uint32_t max = 0;
        for (auto c : counts) max = std::max(max, c);
        buckets_.resize(max + 1);
        for (std::uint32_t r = 0; r < counts.size(); ++r)
            if (counts[r] > 0) buckets_[counts[r]].push_back(r);
    }
    void lowered(std::uint32_t r) {
        const std::uint32_t c = counts_[r];
        if (c == 0) return;
        buckets_[c].push_back(r);
        min_ = std::min(min_, c);
    }
    // Row with the fewest active columns (at least one), or none.
    std::optional<std::uint32_t> pop_min() {
        for (std::uint32_t d = min_; d < buckets_.size(); ++d) {
            auto& b = buckets_[d];
            while (!b.empty()) {
                const std::uint32_t r = b.back();
                b.pop_back();
                if (!done_[r] && counts_[r] == d) {
                    min_ = d;
                    return r;
                }
            }
        }
        min_ = static_cast<std::uint32_t>(buckets_.size());
        return std::nullopt;
    }

private:
    const std::vector<std::uint32_t>& counts_;
    const std::vector<std::uint8_t>& done_;
    std::vector<std::vector<std::uint32_t>> buckets_;
    std::uint32_t min_ = 1;
};

class Planner {
public:
    Planner(const BlockParams& bp, std::span<const std::uint32_t> isis) : bp_(bp), isis_(isis) {}

    std::optional<Plan> run() {
        const std::uint64_t rows_total = std::uint64_t{bp_.s} + bp_.h + isis_.size();
        if (rows_total < bp_.l || isis_.size() > 0xFFFFFF00u) return std::nullopt;
        plan_.ops.reserve(std::size_t{bp_.l} * 32);
        build_rows();
        peel();
        if (!reduce_sparse()) return std::nullopt;
        chain_hdpc();
        if (!solve_dense()) return std::nullopt;
        back_substitute();
        return finish();
    }

private:
    std::uint32_t slot_of_row(std::uint32_t r) const { return r < bp_.s ? r : bp_.h + r; }
    std::uint32_t scratch_slot() const { return bp_.s + bp_.h + static_cast<std::uint32_t>(isis_.size()); }

    void op(SymbolOp::Kind kind, std::uint32_t dst, std::uint32_t src, std::uint8_t coef) {
        SymbolOp o{};
        o.dst = dst;
        o.src = src;
        o.kind = kind;
        o.coef = coef;
        plan_.ops.push_back(o);
    }

    // The binary constraint rows: S LDPC rows, then one row per held symbol.
    void build_rows() {
        rows_.off.reserve(bp_.s + isis_.size() + 1);
        rows_.cols.reserve(3 * std::size_t{bp_.b} + 4 * std::size_t{bp_.s} + 10 * isis_.size());
        for (const auto& row : ldpc_rows(bp_)) rows_.add(row);
        std::vector<std::uint32_t> cols;
        for (auto x : isis_) {
            encoding_columns(bp_, x, cols);
            rows_.add(cols);
        }
        const std::uint32_t n = rows_.count();
        col_off_.assign(bp_.w + 1, 0);
        counts_.assign(n, 0);
        for (std::uint32_t r = 0; r < n; ++r)
            for (auto c : rows_.row(r))
                if (c < bp_.w) {
                    ++col_off_[c + 1];
                    ++counts_[r];
                }
        for (std::uint32_t c = 0; c < bp_.w; ++c) col_off_[c + 1] += col_off_[c];
        col_rows_.resize(col_off_[bp_.w]);
        std::vector<std::uint32_t> fill(col_off_.begin(), col_off_.end() - 1);
        for (std::uint32_t r = 0; r < n; ++r)
            for (auto c : rows_.row(r))
                if (c < bp_.w) col_rows_[fill[c]++] = r;
    }

    // First phase: repeatedly take the row with the fewest unresolved LT
    // columns, let it resolve one of them and set the others aside
    // (inactivate them) to be solved densely later. The PI columns are set
    // aside from the start.
    void peel() {
        const std::uint32_t n = rows_.count();
        state_.assign(bp_.l, ColState::Active);
        index_.assign(bp_.l, 0);
        for (std::uint32_t c = bp_.w; c < bp_.l; ++c) inactivate(c);
        done_.assign(n, 0);
        RowQueue queue(counts_, done_);
        std::vector<std::uint32_t> resolved;
        while (auto next = queue.pop_min()) {
            const std::uint32_t r = *next;
            done_[r] = 1;
            resolved.clear();
            for (auto c : rows_.row(r)) {
                if (c >= bp_.w || state_[c] != ColState::Active) continue;
                if (resolved.empty()) {
                    state_[c] = ColState::Pivot;
                    index_[c] = static_cast<std::uint32_t>(pivot_rows_.size());
                    pivot_rows_.push_back(r);
                    pivot_cols_.push_back(c);
                } else {
                    inactivate(c);
                }
                resolved.push_back(c);
            }
            for (auto c : resolved)
                for (std::uint32_t k = col_off_[c]; k < col_off_[c + 1]; ++k) {
                    const std::uint32_t q = col_rows_[k];
                    if (done_[q]) continue;
                    --counts_[q];
                    queue.lowered(q);
                }
        }
        // LT columns that no sparse row could resolve are left to the dense step.
        for (std::uint32_t c = 0; c < bp_.w; ++c)
            if (state_[c] == ColState::Active) inactivate(c);
    }

    void inactivate(std::uint32_t c) {
        state_[c] = ColState::Inactive;
        index_[c] = static_cast<std::uint32_t>(inactive_.size());
        inactive_.push_back(c);
    }

    // Row r's entry in column c: a pivot column's row is added to r (and its
    // dependencies to `deps`), an inactive column becomes a dependency.
    void reduce_by_column(std::uint32_t r, std::uint32_t c, std::uint64_t* deps) {
        if (state_[c] == ColState::Pivot) {
            const std::uint32_t j = index_[c];
            op(SymbolOp::Xor, slot_of_row(r), slot_of_row(pivot_rows_[j]), 1);
            const std::uint64_t* other = &pivot_deps_[std::size_t{j} * words_];
            for (std::uint32_t w = 0; w < words_; ++w) deps[w] ^= other[w];
        } else {
            deps[index_[c] / 64] ^= std::uint64_t{1} << (index_[c] % 64);
        }
    }

    // Forward substitution through the resolved rows: afterwards each
    // resolved row's slot holds its symbol minus the earlier resolved
    // columns, and pivot_deps_ says which inactive columns it still depends
    // on. The leftover sparse rows are reduced the same way into the first
    // rows of the dense system.
    bool reduce_sparse() {
        const std::size_t n1 = pivot_rows_.size();
        u_ = static_cast<std::uint32_t>(inactive_.size());
        words_ = (u_ + 63) / 64;
        const std::size_t leftover = rows_.count() - n1;
        m2_ = static_cast<std::uint32_t>(leftover + bp_.h);
        if (m2_ < u_) return false;
        if (std::size_t{m2_} * u_ > kMaxDenseBytes || n1 * words_ * 8 > kMaxDenseBytes) return false;
        pivot_deps_.assign(n1 * words_, 0);
        for (std::size_t i = 0; i < n1; ++i) {
            const std::uint32_t r = pivot_rows_[i];
            std::uint64_t* deps = &pivot_deps_[i * words_];
            for (auto c : rows_.row(r)) {
                if (c != pivot_cols_[i]) reduce_by_column(r, c, deps);
            }
        }
        dense_.assign(std::size_t{m2_} * u_, 0);
        dense_slots_.clear();
        std::vector<std::uint64_t> deps(words_);
        for (std::uint32_t r = 0; r < rows_.count(); ++r) {
            if (done_[r]) continue;
            std::fill(deps.begin(), deps.end(), 0);
            for (auto c : rows_.row(r)) reduce_by_column(r, c, deps.data());
            std::uint8_t* row = &dense_[dense_slots_.size() * u_];
            for (std::uint32_t k = 0; k < u_; ++k) row[k] = (deps[k / 64] >> (k % 64)) & 1;
            dense_slots_.push_back(slot_of_row(r));
        }
        return true;
    }

    // The HDPC rows, MT * GAMMA over the first K'+S columns, evaluated with
    // the running sum z_j = alpha * z_{j-1} + C[j] instead of the dense
    // GAMMA: row h adds z_j wherever MT has a one in column j.
    void chain_hdpc() {
        const std::uint32_t ks = bp_.k_prime + bp_.s;
        const std::uint32_t z = scratch_slot();
        const std::size_t first_hdpc = dense_slots_.size();
        for (std::uint32_t h = 0; h < bp_.h; ++h) dense_slots_.push_back(bp_.s + h);
        auto hdpc_row = [&](std::uint32_t h) { return &dense_[(first_hdpc + h) * u_]; };
        std::vector<std::uint8_t> zu(u_, 0);
        plan_.chain_at = plan_.ops.size();
        plan_.chain.reserve(ks);
        for (std::uint32_t j = 0; j < ks; ++j) {
            ChainStep step{ChainStep::kNoSlot, ChainStep::kNoSlot, ChainStep::kNoSlot};
            symbol_scale(zu.data(), 2, u_);
            if (state_[j] == ColState::Pivot) {
                const std::uint32_t i = index_[j];
                step.x = slot_of_row(pivot_rows_[i]);
                xor_bits_as_bytes(zu.data(), &pivot_deps_[std::size_t{i} * words_], u_);
            } else {
                zu[index_[j]] ^= 1;
            }
            if (j + 1 < ks) {
                const std::uint32_t h1 = rand(j + 1, 6, bp_.h);
                const std::uint32_t h2 = (h1 + rand(j + 1, 7, bp_.h - 1) + 1) % bp_.h;
                step.a = bp_.s + h1;
                step.b = bp_.s + h2;
                symbol_xor(hdpc_row(h1), zu.data(), u_);
                symbol_xor(hdpc_row(h2), zu.data(), u_);
            }
            plan_.chain.push_back(step);
        }
        // The last column of MT holds alpha^h in row h.
        for (std::uint32_t h = 0; h < bp_.h; ++h) {
            const std::uint8_t a = gf_alpha_pow(h);
            op(a == 1 ? SymbolOp::Xor : SymbolOp::Fma, bp_.s + h, z, a);
            symbol_fma(hdpc_row(h), zu.data(), a, u_);
        }
        for (std::uint32_t h = 0; h < bp_.h; ++h) hdpc_row(h)[index_[ks + h]] ^= 1;
    }

    // Second phase: Gaussian elimination of the dense system over the
    // inactive columns; rows left without a pivot are dropped.
    bool solve_dense() {
        order_.resize(m2_);
        for (std::uint32_t i = 0; i < m2_; ++i) order_[i] = i;
        const std::size_t ops_before = plan_.ops.size();
        for (std::uint32_t k = 0; k < u_; ++k) {
            std::uint32_t p = k;
            while (p < m2_ && dense_[std::size_t{order_[p]} * u_ + k] == 0) ++p;
            if (p == m2_) return false;
            std::swap(order_[k], order_[p]);
            std::uint8_t* prow = &dense_[std::size_t{order_[k]} * u_];
            const std::uint32_t pslot = dense_slots_[order_[k]];
            if (prow[k] != 1) {
                const std::uint8_t inv = gf_inv(prow[k]);
                symbol_scale(prow + k, inv, u_ - k);
                op(SymbolOp::Scale, pslot, pslot, inv);
            }
            for (std::uint32_t q = k + 1; q < m2_; ++q) {
                std::uint8_t* qrow = &dense_[std::size_t{order_[q]} * u_];
                const std::uint8_t f = qrow[k];
                if (f == 0) continue;
                symbol_fma(qrow + k, prow + k, f, u_ - k);
                op(f == 1 ? SymbolOp::Xor : SymbolOp::Fma, dense_slots_[order_[q]], pslot, f);
            }
        }
        for (std::uint32_t k = u_; k-- > 0;) {
            const std::uint32_t pslot = dense_slots_[order_[k]];
            for (std::uint32_t q = 0; q < k; ++q) {
                std::uint8_t* qrow = &dense_[std::size_t{order_[q]} * u_];
                const std::uint8_t f = qrow[k];
                if (f == 0) continue;
                qrow[k] = 0;
                op(f == 1 ? SymbolOp::Xor : SymbolOp::Fma, dense_slots_[order_[q]], pslot, f);
            }
        }
        // Operations on rows that ended up without a pivot are never read.
        std::vector<std::uint8_t> dropped(scratch_slot() + 1, 0);
        for (std::uint32_t q = u_; q < m2_; ++q) dropped[dense_slots_[order_[q]]] = 1;
        SymbolOp* kept = std::remove_if(plan_.ops.begin() + ops_before, plan_.ops.end(),
                                        [&](const SymbolOp& o) { return dropped[o.dst] != 0; });
        plan_.ops.truncate(static_cast<std::size_t>(kept - plan_.ops.begin()));
        return true;
    }

    // Third phase: undo the forward substitution in the resolved rows, then
    // solve them in order now that the inactive columns are known.
    void back_substitute() {
        const std::size_t n1 = pivot_rows_.size();
        for (std::size_t i = n1; i-- > 0;) {
            const std::uint32_t r = pivot_rows_[i];
            for (auto c : rows_.row(r))
                if (c != pivot_cols_[i] && state_[c] == ColState::Pivot)
                    op(SymbolOp::Xor, slot_of_row(r), slot_of_row(pivot_rows_[index_[c]]), 1);
        }
        for (std::size_t i = 0; i < n1; ++i) {
            const std::uint32_t r = pivot_rows_[i];
            for (auto c : rows_.row(r)) {
                if (c == pivot_cols_[i]) continue;
                op(SymbolOp::Xor, slot_of_row(r), column_slot(c), 1);
            }
        }
    }

    std::uint32_t column_slot(std::uint32_t c) const {
        if (state_[c] == ColState::Pivot) return slot_of_row(pivot_rows_[index_[c]]);
        return dense_slots_[order_[index_[c]]];
    }

    Plan finish() {
        plan_.slot_count = scratch_slot() + 1;
        plan_.column_slot.resize(bp_.l);
        for (std::uint32_t c = 0; c < bp_.l; ++c) plan_.column_slot[c] = column_slot(c);
        plan_.inactivated = u_;
        return std::move(plan_);
    }

    const BlockParams& bp_;
    std::span<const std::uint32_t> isis_;
    Plan plan_;
    SparseRows rows_;
    std::vector<std::uint32_t> col_off_, col_rows_, counts_;
    std::vector<std::uint8_t> done_;
    std::vector<ColState> state_;
    std::vector<std::uint32_t> index_;  // pivot number or inactive number of a column
    std::vector<std::uint32_t> pivot_rows_, pivot_cols_, inactive_;
    std::uint32_t u_ = 0, words_ = 0, m2_ = 0;
    std::vector<std::uint64_t> pivot_deps_;
    std::vector<std::uint8_t> dense_;
    std::vector<std::uint32_t> dense_slots_, order_;
};

}  // namespace

void OpList::reserve(std::size_t n) {
    if (n <= capacity_) return;
    const std::size_t bytes = n * sizeof(SymbolOp);
    if (!bytes_.try_grow(bytes)) {
        ZeroedBytes bigger(bytes);
        if (size_) std::memcpy(bigger.data(), bytes_.data(), size_ * sizeof(SymbolOp));
        bytes_ = std::move(bigger);
    }
    capacity_ = bytes_.size() / sizeof(SymbolOp);
}

std::optional<Plan> make_plan(const BlockParams& bp, std::span<const std::uint32_t> isis) {
    return Planner(bp, isis).run();
}

namespace {

void run_ops(const SymbolOp* first, const SymbolOp* last, std::uint8_t* slots, std::size_t stride,
             std::size_t symbol_size) {
    for (; first != last; ++first) {
        const SymbolOp& o = *first;
        std::uint8_t* dst = slots + std::size_t{o.dst} * stride;
        const std::uint8_t* src = slots + std::size_t{o.src} * stride;
        switch (static_cast<SymbolOp::Kind>(o.kind)) {
            case SymbolOp::Xor: symbol_xor(dst, src, symbol_size); break;
            case SymbolOp::Fma: symbol_fma(dst, src, o.coef, symbol_size); break;
            case SymbolOp::Scale: symbol_scale(dst, o.coef, symbol_size); break;
        }
    }
}

}  // namespace

void run_plan(const Plan& plan, std::uint8_t* slots, std::size_t stride, std::size_t symbol_size) {
    const SymbolOp* middle = plan.ops.begin() + plan.chain_at;
    run_ops(plan.ops.begin(), middle, slots, stride, symbol_size);
    std::uint8_t* z = slots + std::size_t{plan.slot_count - 1} * stride;
    auto at = [&](std::uint32_t s) { return s == ChainStep::kNoSlot ? nullptr : slots + std::size_t{s} * stride; };
    for (const ChainStep& c : plan.chain) symbol_chain(z, at(c.x), at(c.a), at(c.b), symbol_size);
    run_ops(middle, plan.ops.end(), slots, stride, symbol_size);
}

}  // namespace raptorq::detail
