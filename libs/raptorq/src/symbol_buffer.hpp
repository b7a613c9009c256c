#pragma once

// A run of equally spaced symbol slots in one allocation. Slots are spaced
// a multiple of 64 bytes apart so vector kernels see aligned rows.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace raptorq::detail {

constexpr std::size_t slot_stride(std::size_t symbol_size) { return (symbol_size + 63) / 64 * 64; }

class SymbolBuffer {
public:
    explicit SymbolBuffer(std::size_t symbol_size = 0) : size_(symbol_size), stride_(slot_stride(symbol_size)) {}

    std::size_t slots() const { return stride_ ? bytes_.size() / stride_ : 0; }
    std::size_t stride() const { return stride_; }
    std::size_t symbol_size() const { return size_; }
    // Grows or shrinks to n slots; new slots are zero.
    void resize(std::size_t n) { bytes_.resize(n * stride_); }
    std::uint8_t* slot(std::size_t i) { return bytes_.data() + i * stride_; }
    const std::uint8_t* slot(std::size_t i) const { return bytes_.data() + i * stride_; }
    std::uint8_t* data() { return bytes_.data(); }
    void release() { std::vector<std::uint8_t>().swap(bytes_); }

private:
    std::size_t size_;
    std::size_t stride_;
    std::vector<std::uint8_t> bytes_;
};

}  // namespace raptorq::detail
