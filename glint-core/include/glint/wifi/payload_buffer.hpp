#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "glint/base/bytes.hpp"
#include "glint/base/core_error.hpp"

namespace glint::wifi {

// A zero-filled byte buffer of a size announced by a peer. Claimed with
// calloc so that a size the machine cannot hold is an error, not an abort,
// and so that its zero pages cost nothing until data lands in them.
class PayloadBuffer {
public:
    PayloadBuffer() = default;
    static Result<PayloadBuffer> zeroed(std::uint64_t size);

    std::uint8_t* data() { return bytes_.get(); }
    const std::uint8_t* data() const { return bytes_.get(); }
    std::size_t size() const { return size_; }
    ByteView view() const { return {bytes_.get(), size_}; }

private:
    struct Free {
        void operator()(std::uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<std::uint8_t[], Free> bytes_;
    std::size_t size_ = 0;
};

}  // namespace glint::wifi
