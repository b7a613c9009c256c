// Arbitrary bytes as a photo offered for shrinking: the JPEG, PNG, WebP and
// GIF readers must refuse or read it, never crash, hang or allocate beyond
// the pixel cap; what they read goes through the shrink path.
#include <cstddef>
#include <cstdint>

#include "glint/media/picture_rgba.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto image = glint::media::decode_rgba_picture(glint::ByteView(data, size), 4'000'000);
    if (!image) return 0;
    const glint::RgbaImage small = glint::media::fit_rgba(*image, 64);
    (void)glint::media::encode_jpeg(small, 75);
    return 0;
}
