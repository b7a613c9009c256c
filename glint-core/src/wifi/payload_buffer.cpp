#include "glint/wifi/payload_buffer.hpp"

#include <fmt/format.h>

#include <limits>

#include "glint/pack/memory_budget.hpp"

namespace glint::wifi {

Result<PayloadBuffer> PayloadBuffer::zeroed(std::uint64_t size) {
    if (size > std::numeric_limits<std::size_t>::max() - 1) {
        return fail(CoreError::out_of_memory(size));
    }
    // With overcommit calloc hardly ever fails: filling a buffer larger than
    // the memory there is would end the process. Refused before claiming it.
    const std::uint64_t room = pack::available_memory();
    if (size > room) return fail(CoreError::payload_exceeds_cap(size, room));
    // One byte more keeps calloc(0) from handing back nothing.
    auto* bytes = static_cast<std::uint8_t*>(std::calloc(static_cast<std::size_t>(size) + 1, 1));
    if (bytes == nullptr) return fail(CoreError::out_of_memory(size));
    // The received bytes fill it once, front to back: large pages save a
    // page fault per 4 KiB.
    pack::prefer_huge_pages(bytes, static_cast<std::size_t>(size));
    PayloadBuffer buffer;
    buffer.bytes_.reset(bytes);
    buffer.size_ = static_cast<std::size_t>(size);
    return buffer;
}

}  // namespace glint::wifi
