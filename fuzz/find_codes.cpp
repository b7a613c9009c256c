// Arbitrary bytes as a camera image: the first bytes choose the size,
// stride and grid hint, the rest are the pixels. The finder must never
// crash, whatever the pixels or the claimed size.
#include <cstddef>
#include <cstdint>

#include "glint/qr/find_codes.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 6) return 0;
    const std::uint32_t width = data[0] + 1u;
    const std::uint32_t height = data[1] + 1u;
    const std::size_t stride = width + data[2] % 8;
    const int columns = static_cast<std::int8_t>(data[3]);
    const int rows = static_cast<std::int8_t>(data[4]);
    const glint::ByteView pixels(data + 5, size - 5);
    (void)glint::qr::find_codes(width, height, stride, pixels, columns, rows);
    return 0;
}
