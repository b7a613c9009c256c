#pragma once

// A run of equally spaced symbol slots in one allocation. Slots are spaced
// a multiple of 64 bytes apart so vector kernels see aligned rows. Memory
// comes zeroed from the system (large buffers on huge pages where the
// system offers them), so new slots cost no clearing pass.

#include <cstddef>
#include <cstdint>
#include <utility>

namespace raptorq::detail {

constexpr std::size_t slot_stride(std::size_t symbol_size) { return (symbol_size + 63) / 64 * 64; }

// Zeroed bytes, freed on destruction. Throws std::bad_alloc.
class ZeroedBytes {
public:
    ZeroedBytes() = default;
    explicit ZeroedBytes(std::size_t n);
    ~ZeroedBytes();
    ZeroedBytes(ZeroedBytes&& o) noexcept { swap(o); }
    ZeroedBytes& operator=(ZeroedBytes&& o) noexcept {
        ZeroedBytes(std::move(o)).swap(*this);
        return *this;
    }
    ZeroedBytes(const ZeroedBytes&) = delete;
    ZeroedBytes& operator=(const ZeroedBytes&) = delete;

    std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }
    // Grows to at least n bytes keeping the contents (new bytes zero); may
    // move the data. Returns false (and changes nothing) when this memory
    // cannot grow in place of a copy.
    bool try_grow(std::size_t n);
    void swap(ZeroedBytes& o) noexcept {
        std::swap(data_, o.data_);
        std::swap(base_, o.base_);
        std::swap(size_, o.size_);
        std::swap(mapped_, o.mapped_);
    }

private:
    std::uint8_t* data_ = nullptr;
    void* base_ = nullptr;
    std::size_t size_ = 0;
    std::size_t mapped_ = 0;  // bytes mapped at base_, or 0 when from the heap
};

class SymbolBuffer {
public:
    explicit SymbolBuffer(std::size_t symbol_size = 0) : size_(symbol_size), stride_(slot_stride(symbol_size)) {}

    std::size_t slots() const { return slots_; }
    std::size_t stride() const { return stride_; }
    std::size_t symbol_size() const { return size_; }
    // Grows or shrinks to n slots; new slots are zero. Throws std::bad_alloc
    // and then leaves the buffer as it was.
    void resize(std::size_t n);
    std::uint8_t* slot(std::size_t i) { return bytes_.data() + i * stride_; }
    const std::uint8_t* slot(std::size_t i) const { return bytes_.data() + i * stride_; }
    std::uint8_t* data() { return bytes_.data(); }
    void release() {
        bytes_ = ZeroedBytes();
        slots_ = 0;
        dirty_ = 0;
    }

private:
    std::size_t size_;
    std::size_t stride_;
    std::size_t slots_ = 0;
    std::size_t dirty_ = 0;  // bytes from here on are still zero
    ZeroedBytes bytes_;
};

}  // namespace raptorq::detail
