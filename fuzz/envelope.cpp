// Protected envelopes come from codes and files. The key settings in the
// header are checked as given; to keep the key derivation's cost out of the
// loop, the rest is then opened with the smallest settings accepted.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "glint/base/byte_order.hpp"
#include "glint/lock/envelope.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace glint;
    const ByteView input(data, size);
    if (!lock::is_protected(input)) {
        if (lock::unlock_payload(input, "password")) __builtin_trap();
        return 0;
    }
    const auto header = lock::read_envelope_header(input);
    if (!header) return 0;
    Bytes cheap(input.begin(), input.end());
    byte_order::store_le(cheap.data() + 6, 8192, 4);  // memory in KiB
    cheap[10] = 1;  // iterations
    cheap[11] = 1;  // lanes
    const bool cheapest = std::equal(cheap.begin(), cheap.end(), input.begin());
    // Settings outside the accepted ranges are refused before any derivation.
    const bool in_range = header->lanes >= 1 && header->lanes <= 4 && header->iterations >= 1 &&
                          header->iterations <= 10 && header->memory_kib >= 8192 && header->memory_kib <= 262144;
    if (!in_range && lock::unlock_payload(input, "password")) __builtin_trap();
    if (!cheapest || in_range) (void)lock::unlock_payload(cheap, "password");
    return 0;
}
