// Any bytes given to read_pack: an error or a pack, never a crash, and never
// an allocation beyond the limit given.
#include <cstddef>
#include <cstdint>

#include "glint/pack/pack.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::uint64_t kMemoryLimit = 64u << 20;
    auto contents = glint::pack::read_pack(glint::ByteView(data, size), kMemoryLimit);
    if (contents && contents->payload.size() != contents->manifest.uncompressed_len) __builtin_trap();
    return 0;
}
