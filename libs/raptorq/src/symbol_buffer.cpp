#include "symbol_buffer.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace raptorq::detail {

namespace {
constexpr std::size_t kHugePage = std::size_t{2} << 20;
// From this size on, memory is mapped in whole huge pages: far fewer page
// faults, at the cost of at most doubling what a buffer occupies.
constexpr std::size_t kMapFrom = std::size_t{1} << 20;
}

ZeroedBytes::ZeroedBytes(std::size_t n) {
    if (n == 0) return;
#if defined(__linux__)
    if (n >= kMapFrom) {
        // Over-map so a huge-page-aligned run of whole huge pages fits inside.
        const std::size_t whole = (n + kHugePage - 1) & ~(kHugePage - 1);
        const std::size_t len = whole + kHugePage;
        void* p = mmap(nullptr, len, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) throw std::bad_alloc();
        const auto addr = reinterpret_cast<std::uintptr_t>(p);
        const std::uintptr_t aligned = (addr + kHugePage - 1) & ~(kHugePage - 1);
        // The whole mapping, so it stays one region that mremap can grow.
        madvise(p, len, MADV_HUGEPAGE);
        base_ = p;
        mapped_ = len;
        data_ = reinterpret_cast<std::uint8_t*>(aligned);
        size_ = n;
        return;
    }
#endif
    base_ = std::calloc(n, 1);
    if (!base_) throw std::bad_alloc();
    data_ = static_cast<std::uint8_t*>(base_);
    size_ = n;
}

bool ZeroedBytes::try_grow(std::size_t n) {
#if defined(__linux__)
    if (!mapped_ || n <= size_) return mapped_ != 0;
    const std::size_t offset = static_cast<std::size_t>(data_ - static_cast<std::uint8_t*>(base_));
    const std::size_t whole = (n + kHugePage - 1) & ~(kHugePage - 1);
    const std::size_t len = offset + whole;
    void* p = mremap(base_, mapped_, len, MREMAP_MAYMOVE);
    if (p == MAP_FAILED) return false;
    base_ = p;
    mapped_ = len;
    data_ = static_cast<std::uint8_t*>(p) + offset;
    size_ = n;
    madvise(p, len, MADV_HUGEPAGE);
    return true;
#else
    (void)n;
    return false;
#endif
}

ZeroedBytes::~ZeroedBytes() {
#if defined(__linux__)
    if (mapped_) {
        munmap(base_, mapped_);
        return;
    }
#endif
    std::free(base_);
}

void SymbolBuffer::resize(std::size_t n) {
    const std::size_t need = n * stride_;
    const std::size_t grown = std::max(need, bytes_.size() + bytes_.size() / 2);
    if (need > bytes_.size() && bytes_.try_grow(grown)) {
        // Mapped memory grew in place or moved without copying.
    } else if (need > bytes_.size()) {
        ZeroedBytes bigger(grown);
        if (slots_) std::memcpy(bigger.data(), bytes_.data(), slots_ * stride_);
        bytes_ = std::move(bigger);
        dirty_ = slots_ * stride_;
    }
    if (n > slots_ && dirty_ > slots_ * stride_)
        std::memset(slot(slots_), 0, std::min(dirty_, need) - slots_ * stride_);
    slots_ = n;
    dirty_ = std::max(dirty_, need);
}

}  // namespace raptorq::detail
