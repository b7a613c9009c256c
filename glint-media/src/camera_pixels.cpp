/*
 * Turns one camera buffer into a grey frame of the negotiated size, one byte per pixel, for MJPEG,
 * YUYV, NV12 and packed RGB or BGR. luma_from_buffer checks the size and dispatches on the format.
 * Each raw layout is first checked against its stride with fits, then walked row by row, with YUV
 * samples taken through RGB by luma_of_yuv. A buffer that is too small, oddly sized or does not
 * decode gives nothing rather than an error.
 */
#include "glint/media/camera_pixels.hpp"

#include <algorithm>

#include "glint/media/picture_files.hpp"

namespace glint::media {
namespace {

std::uint8_t clamp_byte(int value) { return static_cast<std::uint8_t>(std::clamp(value, 0, 255)); }

// One YCbCr pixel (BT.601, studio range) through RGB to its grey value.
std::uint8_t luma_of_yuv(int y, int u, int v) {
    // Integer BT.601 with 8 fractional bits. Black, y=16 with u=v=128, gives c=0 and r=g=b=0.
    // White, y=235, gives c=65262 and (65262+128)>>8 = 255. Results outside 0..255 are clamped.
    const int c = 298 * (y - 16);
    const int d = u - 128;
    const int e = v - 128;
    const std::uint8_t r = clamp_byte((c + 409 * e + 128) >> 8);
    const std::uint8_t g = clamp_byte((c - 100 * d - 208 * e + 128) >> 8);
    const std::uint8_t b = clamp_byte((c + 516 * d + 128) >> 8);
    return luma_of(r, g, b);
}

// The last row need not be padded out to the stride: 3 rows of 12 bytes at stride 16 need 16×2+12
// = 44 bytes. Callers pass at least one row, since rows-1 would wrap at zero.
bool fits(ByteView buffer, std::size_t stride, int rows, std::size_t row_bytes) {
    if (stride < row_bytes) return false;
    return buffer.size() >= stride * static_cast<std::size_t>(rows - 1) + row_bytes;
}

qr::CameraFrame blank(int width, int height) {
    qr::CameraFrame frame;
    frame.width = width;
    frame.height = height;
    frame.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    return frame;
}

std::optional<qr::CameraFrame> from_packed_rgb(ByteView buffer, int width, int height, std::size_t stride, bool bgr) {
    const std::size_t row_bytes = static_cast<std::size_t>(width) * 3;
    // Stride 0 means the rows follow each other with no padding.
    if (stride == 0) stride = row_bytes;
    if (!fits(buffer, stride, height, row_bytes)) return std::nullopt;
    qr::CameraFrame frame = blank(width, height);
    std::uint8_t* out = frame.pixels.data();
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* in = buffer.data() + stride * static_cast<std::size_t>(y);
        for (int x = 0; x < width; ++x, in += 3) {
            *out++ = bgr ? luma_of(in[2], in[1], in[0]) : luma_of(in[0], in[1], in[2]);
        }
    }
    return frame;
}

std::optional<qr::CameraFrame> from_yuyv(ByteView buffer, int width, int height, std::size_t stride) {
    // Each 4 bytes hold Y0 U Y1 V for two pixels that share U and V, so an odd width cannot be
    // laid out.
    if (width % 2 != 0) return std::nullopt;
    const std::size_t row_bytes = static_cast<std::size_t>(width) * 2;
    if (stride == 0) stride = row_bytes;
    if (!fits(buffer, stride, height, row_bytes)) return std::nullopt;
    qr::CameraFrame frame = blank(width, height);
    std::uint8_t* out = frame.pixels.data();
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* in = buffer.data() + stride * static_cast<std::size_t>(y);
        for (int x = 0; x < width; x += 2, in += 4) {
            *out++ = luma_of_yuv(in[0], in[1], in[3]);
            *out++ = luma_of_yuv(in[2], in[1], in[3]);
        }
    }
    return frame;
}

std::optional<qr::CameraFrame> from_nv12(ByteView buffer, int width, int height, std::size_t stride) {
    if (width % 2 != 0 || height % 2 != 0) return std::nullopt;
    const std::size_t row_bytes = static_cast<std::size_t>(width);
    if (stride == 0) stride = row_bytes;
    // The interleaved UV plane starts right after height rows of luma and uses the same stride,
    // with one row for every two luma rows. The luma check comes first, so subspan never passes
    // the end.
    const std::size_t luma_plane = stride * static_cast<std::size_t>(height);
    if (stride < row_bytes || buffer.size() < luma_plane) return std::nullopt;
    const ByteView chroma = buffer.subspan(luma_plane);
    if (!fits(chroma, stride, height / 2, row_bytes)) return std::nullopt;
    qr::CameraFrame frame = blank(width, height);
    std::uint8_t* out = frame.pixels.data();
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* luma = buffer.data() + stride * static_cast<std::size_t>(y);
        const std::uint8_t* uv = chroma.data() + stride * static_cast<std::size_t>(y / 2);
        for (int x = 0; x < width; ++x) {
            // Each UV pair serves two columns: x=5 reads U at byte 4 and V at byte 5.
            const std::size_t pair = static_cast<std::size_t>(x / 2) * 2;
            *out++ = luma_of_yuv(luma[x], uv[pair], uv[pair + 1]);
        }
    }
    return frame;
}

}  // namespace

std::optional<qr::CameraFrame> luma_from_buffer(PixelFormat format, ByteView buffer, int width, int height,
                                                std::size_t stride) {
    // The product is taken in 64 bits so large sides cannot overflow int.
    if (width <= 0 || height <= 0 ||
        static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > kLargestPicturePixels) {
        return std::nullopt;
    }
    switch (format) {
        case PixelFormat::Mjpeg: {
            // The JPEG's own luma plane: the decoder's grey output.
            auto frame = decode_grey_picture(buffer, "camera frame");
            // A JPEG whose size differs from the negotiated one is dropped. Stride is not used
            // here.
            if (!frame || frame->width != width || frame->height != height) return std::nullopt;
            return std::move(*frame);
        }
        case PixelFormat::Yuyv: return from_yuyv(buffer, width, height, stride);
        case PixelFormat::Nv12: return from_nv12(buffer, width, height, stride);
        case PixelFormat::Rgb24: return from_packed_rgb(buffer, width, height, stride, false);
        case PixelFormat::Bgr24: return from_packed_rgb(buffer, width, height, stride, true);
    }
    return std::nullopt;
}

}  // namespace glint::media
