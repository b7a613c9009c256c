/*
 * Decodes JPEG, PNG, WebP and GIF bytes into 8-bit RGBA images, and resizes, flattens and
 * JPEG-encodes such images. decode_rgba_picture chooses a decoder by magic bytes. Each decoder
 * reads only the header first, refuses bad sizes through size_error before allocating pixels, then
 * decodes into a buffer from blank_image. JPEGs are turned upright from their EXIF orientation,
 * and a GIF yields only its first frame. JPEG decoding and encoding share the JpegFailure
 * long-jump scheme, with every value that crosses the jump held in a heap record.
 */
#include "glint/media/picture_rgba.hpp"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <type_traits>

#include <gif_lib.h>
#include <jpeglib.h>
#include <libexif/exif-data.h>
#include <png.h>
#include <webp/decode.h>
extern "C" {
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

#include <fmt/format.h>

#include "glint/base/posix_io.hpp"

namespace glint::media {
namespace {

// The 256 MiB cap passed to read_file by read_rgba_picture.
constexpr std::uint64_t kLargestFileBytes = 256ull << 20;
constexpr std::uint64_t kLargestSide = 65535;

using Decoded = Result<RgbaImage>;

// A string_view built from a literal stops at the first NUL; none of the magic strings used here
// contain one. Each char is compared as an unsigned byte, so 0x89 matches.
bool starts_with(ByteView file, std::string_view magic) {
    return file.size() >= magic.size() &&
           std::equal(magic.begin(), magic.end(), file.begin(),
                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

bool is_png(ByteView f) { return starts_with(f, "\x89PNG\r\n\x1A\n"); }
bool is_jpeg(ByteView f) { return f.size() >= 3 && f[0] == 0xFF && f[1] == 0xD8 && f[2] == 0xFF; }
bool is_gif(ByteView f) { return starts_with(f, "GIF87a") || starts_with(f, "GIF89a"); }
bool is_webp(ByteView f) {
    // A WebP file is a RIFF container with the form type "WEBP" at offset 8; bytes 4 to 7, the
    // chunk size, are not checked.
    return f.size() >= 12 && starts_with(f, "RIFF") && std::memcmp(f.data() + 8, "WEBP", 4) == 0;
}

// Returns nullopt when the size is acceptable. A zero side counts as damaged input, while a side
// over 65535 or too many pixels is refused; for example, 70000 × 1 fails on the side limit.
std::optional<CoreError> size_error(std::uint64_t max_pixels, std::uint64_t width, std::uint64_t height) {
    if (width == 0 || height == 0) return CoreError::media("picture has no pixels", ErrorCategory::DamagedInput);
    if (width > kLargestSide || height > kLargestSide || width * height > max_pixels) {
        return CoreError::media(fmt::format("picture too large ({} × {})", width, height), ErrorCategory::Refused);
    }
    return std::nullopt;
}

RgbaImage blank_image(std::uint32_t width, std::uint32_t height) {
    RgbaImage image;
    image.width = width;
    image.height = height;
    // The buffer is zero-filled, so every pixel starts as transparent black.
    image.rgba.resize(std::size_t{width} * height * 4);
    return image;
}

// ---- orientation ----

// The pixels turned and mirrored as EXIF orientation 1..8 asks, so that
// the result is upright.
RgbaImage apply_orientation(RgbaImage image, int orientation) {
    // Orientation 1 and any value outside 1..8 leave the image unchanged.
    if (orientation < 2 || orientation > 8) return image;
    const std::size_t w = image.width;
    const std::size_t h = image.height;
    // Orientations 5 to 8 transpose the picture, so the output's width and height are swapped.
    const bool swapped = orientation >= 5;
    RgbaImage out =
        blank_image(static_cast<std::uint32_t>(swapped ? h : w), static_cast<std::uint32_t>(swapped ? w : h));
    const std::size_t ow = out.width;
    const std::size_t oh = out.height;
    for (std::size_t y = 0; y < oh; ++y) {
        for (std::size_t x = 0; x < ow; ++x) {
            std::size_t sx = x;
            std::size_t sy = y;
            // Each output pixel (x, y) reads source pixel (sx, sy). For example, with w = 3, h = 2
            // and orientation 6, the output is 2 × 3 and out(0,0) takes src(0,1), the bottom-left
            // pixel, which is a quarter turn clockwise.
            switch (orientation) {
                case 2: sx = w - 1 - x; break;
                case 3:
                    sx = w - 1 - x;
                    sy = h - 1 - y;
                    break;
                case 4: sy = h - 1 - y; break;
                case 5:
                    sx = y;
                    sy = x;
                    break;
                case 6:
                    sx = y;
                    sy = h - 1 - x;
                    break;
                case 7:
                    sx = w - 1 - y;
                    sy = h - 1 - x;
                    break;
                case 8:
                    sx = w - 1 - y;
                    sy = x;
                    break;
                default: break;
            }
            std::memcpy(&out.rgba[(y * ow + x) * 4], &image.rgba[(sy * w + sx) * 4], 4);
        }
    }
    return out;
}

// The orientation tag of an APP1 "Exif" segment, 1 when absent or unreadable.
int exif_orientation(const std::uint8_t* data, unsigned length) {
    ExifData* exif = exif_data_new();
    if (exif == nullptr) return 1;
    // With this option unset, libexif loads the tags as found instead of adjusting them to the
    // standard.
    exif_data_unset_option(exif, EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    // The load result is not checked; if loading fails, the orientation tag is simply not found
    // and 1 is returned.
    exif_data_load_data(exif, data, length);
    int orientation = 1;
    if (ExifEntry* entry = exif_data_get_entry(exif, EXIF_TAG_ORIENTATION);
        entry != nullptr && entry->format == EXIF_FORMAT_SHORT && entry->components >= 1 && entry->size >= 2) {
        orientation = exif_get_short(entry->data, exif_data_get_byte_order(exif));
    }
    exif_data_unref(exif);
    return orientation;
}

// ---- JPEG ----

// libjpeg reports fatal errors through a callback that must not return; the
// callback only gets the error manager, so the manager comes first.
struct JpegFailure {
    jpeg_error_mgr manager{};
    jpeg_progress_mgr progress{};
    std::jmp_buf jump{};
    char message[JMSG_LENGTH_MAX] = {};
};
// Checks that the error-manager-to-record cast in jpeg_fail and jpeg_check_scans is valid.
static_assert(std::is_standard_layout_v<JpegFailure> && offsetof(JpegFailure, manager) == 0);

void jpeg_fail(j_common_ptr info) {
    auto* failure = reinterpret_cast<JpegFailure*>(info->err);
    (*info->err->format_message)(info, failure->message);
    std::longjmp(failure->jump, 1);
}

void jpeg_ignore_message(j_common_ptr, int) {}

// A forged progressive JPEG may hold thousands of scans and decode for
// minutes; real ones have about ten.
constexpr int kMostJpegScans = 300;

// Called periodically by libjpeg during decoding; past 300 input scans it aborts with its own
// message, like a fatal error.
void jpeg_check_scans(j_common_ptr info) {
    if (!info->is_decompressor) return;
    if (reinterpret_cast<j_decompress_ptr>(info)->input_scan_number <= kMostJpegScans) return;
    auto* failure = reinterpret_cast<JpegFailure*>(info->err);
    std::snprintf(failure->message, sizeof failure->message, "more than %d scans", kMostJpegScans);
    std::longjmp(failure->jump, 1);
}

// The whole decode state sits in one heap record so that the decoder, the image and the refusal
// survive the long jump out of libjpeg.
struct JpegDecode {
    JpegFailure failure;
    jpeg_decompress_struct info{};
    RgbaImage image;
    std::optional<CoreError> refused;  // set when the header was refused
    // 1 means upright; it stays 1 when no EXIF orientation is found.
    int orientation = 1;
};

// Everything that must survive a long jump lives in `d`, which the caller
// owns; no object with a destructor is created here after setjmp.
bool decode_jpeg_into(ByteView file, std::uint64_t max_pixels, JpegDecode& d) {
    jpeg_decompress_struct& info = d.info;
    info.err = jpeg_std_error(&d.failure.manager);
    d.failure.manager.error_exit = jpeg_fail;
    d.failure.manager.emit_message = jpeg_ignore_message;
    if (setjmp(d.failure.jump) != 0) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    d.failure.progress.progress_monitor = jpeg_check_scans;
    info.progress = &d.failure.progress;
    jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
    // This must come before jpeg_read_header; it keeps each APP1 segment, up to 0xFFFF bytes, for
    // the EXIF search below.
    jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(&info, TRUE);
    // The size is refused before jpeg_start_decompress, so no pixel buffer is allocated for an
    // oversized header.
    d.refused = size_error(max_pixels, info.image_width, info.image_height);
    if (d.refused) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    // Only the first APP1 segment starting with "Exif\0\0" is parsed; other APP1 segments are
    // skipped.
    for (jpeg_saved_marker_ptr m = info.marker_list; m != nullptr; m = m->next) {
        if (m->marker == JPEG_APP0 + 1 && m->data_length >= 6 && std::memcmp(m->data, "Exif\0\0", 6) == 0) {
            d.orientation = exif_orientation(m->data, m->data_length);
            break;
        }
    }
    // CMYK and YCCK files are decoded as CMYK, which also has four bytes per pixel, so the same
    // RGBA-sized buffer and row stride fit both paths.
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    // JCS_EXT_RGBA is a libjpeg-turbo output space that fills the fourth byte with 255.
    info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    jpeg_start_decompress(&info);
    d.image.width = info.output_width;
    d.image.height = info.output_height;
    d.image.rgba.resize(std::size_t{info.output_width} * info.output_height * 4);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = d.image.rgba.data() + std::size_t{info.output_scanline} * info.output_width * 4;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    if (cmyk) {
        // Photoshop-style CMYK as libjpeg gives it: inverted, so that
        // channel × black / 255 is the colour.
        for (std::size_t i = 0; i < d.image.rgba.size(); i += 4) {
            std::uint8_t* p = &d.image.rgba[i];
            const unsigned k = p[3];
            // For example, a channel value of 200 with black at 128 gives 200 × 128 / 255 = 100.
            p[0] = static_cast<std::uint8_t>(p[0] * k / 255);
            p[1] = static_cast<std::uint8_t>(p[1] * k / 255);
            p[2] = static_cast<std::uint8_t>(p[2] * k / 255);
            p[3] = 255;
        }
    }
    return true;
}

Decoded decode_jpeg(ByteView file, std::uint64_t max_pixels) {
    auto d = std::make_unique<JpegDecode>();
    // Orientation is applied only after a complete decode.
    if (decode_jpeg_into(file, max_pixels, *d)) return apply_orientation(std::move(d->image), d->orientation);
    if (d->refused) return fail(*d->refused);
    return fail(CoreError::media(fmt::format("damaged JPEG ({})", d->failure.message), ErrorCategory::DamagedInput));
}

// ---- PNG ----

Decoded decode_png(ByteView file, std::uint64_t max_pixels) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, file.data(), file.size())) {
        return fail(CoreError::media(fmt::format("not a readable PNG ({})", png.message), ErrorCategory::DamagedInput));
    }
    if (auto refused = size_error(max_pixels, png.width, png.height)) {
        png_image_free(&png);
        return fail(*refused);
    }
    // libpng converts any colour type or bit depth to 8-bit RGBA during finish_read.
    png.format = PNG_FORMAT_RGBA;
    RgbaImage image = blank_image(png.width, png.height);
    // A stride of 0 means rows are packed at width × 4 bytes, which matches blank_image's buffer.
    if (!png_image_finish_read(&png, nullptr, image.rgba.data(), 0, nullptr)) {
        return fail(CoreError::media(fmt::format("damaged PNG ({})", png.message), ErrorCategory::DamagedInput));
    }
    return image;
}

// ---- WebP ----

Decoded decode_webp(ByteView file, std::uint64_t max_pixels) {
    WebPBitstreamFeatures features{};
    if (WebPGetFeatures(file.data(), file.size(), &features) != VP8_STATUS_OK) {
        return fail(CoreError::media("not a readable WebP", ErrorCategory::DamagedInput));
    }
    // Negative dimensions are clamped to 0, so they are reported as a picture with no pixels.
    if (auto refused = size_error(max_pixels, static_cast<std::uint64_t>(std::max(features.width, 0)),
                                  static_cast<std::uint64_t>(std::max(features.height, 0)))) {
        return fail(*refused);
    }
    // Animation is checked only after the size, so an oversized animated file is reported as too
    // large.
    if (features.has_animation)
        return fail(CoreError::media("animated WebP is not supported", ErrorCategory::Unsupported));
    RgbaImage image =
        blank_image(static_cast<std::uint32_t>(features.width), static_cast<std::uint32_t>(features.height));
    // Decodes straight into the prepared buffer with a stride of width × 4; a null return means
    // failure.
    if (WebPDecodeRGBAInto(file.data(), file.size(), image.rgba.data(), image.rgba.size(),
                           static_cast<int>(image.width * 4)) == nullptr) {
        return fail(CoreError::media("damaged WebP", ErrorCategory::DamagedInput));
    }
    return image;
}

// ---- GIF ----

struct GifSource {
    ByteView file;
    // offset never passes file.size(), because each read advances it by at most the bytes that
    // remain.
    std::size_t offset = 0;
};

// giflib's read callback. Near the end it returns fewer bytes than wanted, and a negative request
// copies nothing.
int read_gif_bytes(GifFileType* gif, GifByteType* out, int wanted) {
    auto* source = static_cast<GifSource*>(gif->UserData);
    const std::size_t n =
        std::min<std::size_t>(static_cast<std::size_t>(std::max(wanted, 0)), source->file.size() - source->offset);
    std::memcpy(out, source->file.data() + source->offset, n);
    source->offset += n;
    return static_cast<int>(n);
}

// The close error code is ignored; the handle is only being released.
struct GifCloser {
    void operator()(GifFileType* gif) const {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};

// The first frame only, drawn on the logical screen; pixels it does not
// cover stay transparent. Frames are read one line at a time so that the
// following frames are never decoded.
Decoded decode_gif(ByteView file, std::uint64_t max_pixels) {
    GifSource source{file};
    int error = 0;
    std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&source, read_gif_bytes, &error));
    if (!gif)
        return fail(CoreError::media(fmt::format("not a readable GIF ({})", GifErrorString(error)),
                                     ErrorCategory::DamagedInput));
    // The transparent index comes from a graphics control extension read before the image; -1
    // means no index is transparent.
    int transparent = -1;
    for (;;) {
        GifRecordType record{};
        // A read error ends the loop and falls through to the "GIF without a picture" failure.
        if (DGifGetRecordType(gif.get(), &record) == GIF_ERROR) break;
        if (record == TERMINATE_RECORD_TYPE) break;
        if (record == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR) break;
            // The graphics control block holds its length in block[0] (at least 4), a transparency
            // flag in bit 0 of block[1], and the transparent index in block[4].
            if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4 && (block[1] & 1) != 0) {
                transparent = block[4];
            }
            // The rest of the extension's sub-blocks are consumed until the block pointer comes
            // back null.
            while (block != nullptr) {
                if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR)
                    return fail(CoreError::media("damaged GIF", ErrorCategory::DamagedInput));
            }
            continue;
        }
        if (record != IMAGE_DESC_RECORD_TYPE) continue;
        if (DGifGetImageDesc(gif.get()) == GIF_ERROR) break;
        const GifImageDesc& desc = gif->Image;
        const auto fw = static_cast<std::uint64_t>(std::max(desc.Width, 0));
        const auto fh = static_cast<std::uint64_t>(std::max(desc.Height, 0));
        std::uint64_t sw = static_cast<std::uint64_t>(std::max(gif->SWidth, 0));
        std::uint64_t sh = static_cast<std::uint64_t>(std::max(gif->SHeight, 0));
        // A logical screen with a zero side is replaced by the frame's own size.
        if (sw == 0 || sh == 0) {
            sw = fw;
            sh = fh;
        }
        // Both sizes are checked, which bounds the image buffer and the line buffer before either
        // is allocated.
        if (auto refused = size_error(max_pixels, sw, sh)) return fail(*refused);
        if (auto refused = size_error(max_pixels, fw, fh)) return fail(*refused);
        // A local colour table takes precedence over the global one.
        const ColorMapObject* colours = desc.ColorMap != nullptr ? desc.ColorMap : gif->SColorMap;
        if (colours == nullptr || colours->Colors == nullptr)
            return fail(CoreError::media("GIF without colours", ErrorCategory::DamagedInput));
        RgbaImage image = blank_image(static_cast<std::uint32_t>(sw), static_cast<std::uint32_t>(sh));
        std::vector<GifPixelType> line(fw);
        // GIF interlacing sends rows in four passes: 0, 8, 16 and so on, then 4, 12 and so on,
        // then 2, 6 and so on, then 1, 3, 5 and so on.
        static constexpr int kPassStart[] = {0, 4, 2, 1};
        static constexpr int kPassStep[] = {8, 8, 4, 2};
        const int passes = desc.Interlace ? 4 : 1;
        for (int pass = 0; pass < passes; ++pass) {
            const int start = desc.Interlace ? kPassStart[pass] : 0;
            const int step = desc.Interlace ? kPassStep[pass] : 1;
            for (std::uint64_t y = static_cast<std::uint64_t>(start); y < fh; y += static_cast<std::uint64_t>(step)) {
                if (DGifGetLine(gif.get(), line.data(), static_cast<int>(fw)) == GIF_ERROR) {
                    return fail(CoreError::media(fmt::format("damaged GIF ({})", GifErrorString(gif->Error)),
                                                 ErrorCategory::DamagedInput));
                }
                const std::int64_t ty = static_cast<std::int64_t>(desc.Top) + static_cast<std::int64_t>(y);
                // A row that falls outside the logical screen is still read from the stream,
                // because the decoder delivers rows in order, but it is not drawn.
                if (ty < 0 || static_cast<std::uint64_t>(ty) >= sh) continue;
                for (std::uint64_t x = 0; x < fw; ++x) {
                    const std::int64_t tx = static_cast<std::int64_t>(desc.Left) + static_cast<std::int64_t>(x);
                    if (tx < 0 || static_cast<std::uint64_t>(tx) >= sw) continue;
                    const int index = line[x];
                    // Transparent pixels and indices beyond the colour table leave the pixel
                    // transparent black.
                    if (index == transparent || index >= colours->ColorCount) continue;
                    const GifColorType& c = colours->Colors[index];
                    std::uint8_t* p =
                        &image.rgba[(static_cast<std::size_t>(ty) * sw + static_cast<std::size_t>(tx)) * 4];
                    p[0] = c.Red;
                    p[1] = c.Green;
                    p[2] = c.Blue;
                    p[3] = 255;
                }
            }
        }
        // Decoding stops after the first image descriptor, so later frames are never read.
        return image;
    }
    return fail(CoreError::media(fmt::format("GIF without a picture ({})", GifErrorString(gif->Error)),
                                 ErrorCategory::DamagedInput));
}

}  // namespace

Result<RgbaImage> decode_rgba_picture(ByteView file, std::uint64_t max_pixels) {
    try {
        // The formats are tested in this order; each test needs only the leading bytes.
        if (is_jpeg(file)) return decode_jpeg(file, max_pixels);
        if (is_png(file)) return decode_png(file, max_pixels);
        if (is_webp(file)) return decode_webp(file, max_pixels);
        if (is_gif(file)) return decode_gif(file, max_pixels);
    } catch (const std::bad_alloc&) {
        return fail(CoreError::out_of_memory());
    }
    return fail(CoreError::media("not a JPEG, PNG, WebP or GIF picture", ErrorCategory::DamagedInput));
}

Result<RgbaImage> read_rgba_picture(const std::filesystem::path& path, std::uint64_t max_pixels) {
    auto file = read_file(path, kLargestFileBytes);
    if (!file) return fail(file.error());
    return decode_rgba_picture(*file, max_pixels);
}

RgbaImage laid_over_white(const RgbaImage& image) {
    RgbaImage out = image;
    // (c·a + (255 − a)·255 + 127) / 255, then opaque.
    for (std::size_t i = 0; i + 3 < out.rgba.size(); i += 4) {
        const unsigned a = out.rgba[i + 3];
        for (std::size_t c = 0; c < 3; ++c) {
            // With a = 0, the result is (65025 + 127) / 255 = 255, white. With a = 255, the colour
            // is unchanged. With c = 0 and a = 128, the result is (32385 + 127) / 255 = 127.
            out.rgba[i + c] = static_cast<std::uint8_t>((out.rgba[i + c] * a + (255 - a) * 255 + 127) / 255);
        }
        out.rgba[i + 3] = 255;
    }
    return out;
}

RgbaImage resize_rgba(const RgbaImage& picture, int width, int height) {
    // A width or height of zero or less becomes 1.
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (picture.width == 0 || picture.height == 0)
        return blank_image(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
    // When the size already matches, the picture is returned as it is, without being laid over
    // white.
    if (static_cast<int>(picture.width) == width && static_cast<int>(picture.height) == height) return picture;
    // The filter mixes neighbouring pixels channel by channel: the colour
    // hidden under transparent pixels (often black) would bleed into the
    // edges as a dark halo. Laid over white first, nothing is hidden.
    const RgbaImage image = laid_over_white(picture);
    static std::once_flag quiet_log;
    // Lowers libav's log level once per process, even when several threads resize at the same
    // time.
    std::call_once(quiet_log, [] { av_log_set_level(AV_LOG_ERROR); });
    // Planar GBRA on both sides: swscale then filters each channel as it
    // is, without a detour through YUV that would shift the colours.
    const std::size_t in_plane = std::size_t{image.width} * image.height;
    const std::size_t out_plane = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    Bytes planes_in(in_plane * 4);
    Bytes planes_out(out_plane * 4);
    static constexpr int kPlaneOfChannel[4] = {2, 0, 1, 3};  // R, G, B, A in GBRA plane order
    for (std::size_t i = 0; i < in_plane; ++i) {
        for (int c = 0; c < 4; ++c) planes_in[kPlaneOfChannel[c] * in_plane + i] = image.rgba[i * 4 + c];
    }
    // The first parameter sets the Lanczos window to 3; the second is left at its default.
    double lanczos_window[2] = {3.0, SWS_PARAM_DEFAULT};
    SwsContext* context =
        sws_getContext(static_cast<int>(image.width), static_cast<int>(image.height), AV_PIX_FMT_GBRAP, width, height,
                       AV_PIX_FMT_GBRAP, SWS_LANCZOS | SWS_ACCURATE_RND, nullptr, nullptr, lanczos_window);
    RgbaImage out = blank_image(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
    // If swscale cannot build a context, the result is a transparent black image of the requested
    // size.
    if (context == nullptr) return out;
    const std::uint8_t* source[4];
    int source_stride[4];
    std::uint8_t* target[4];
    int target_stride[4];
    // Planes are packed at one byte per pixel, so each stride equals the plane's width.
    for (int p = 0; p < 4; ++p) {
        source[p] = planes_in.data() + p * in_plane;
        source_stride[p] = static_cast<int>(image.width);
        target[p] = planes_out.data() + p * out_plane;
        target_stride[p] = width;
    }
    // The whole source height is converted in a single call.
    sws_scale(context, source, source_stride, 0, static_cast<int>(image.height), target, target_stride);
    sws_freeContext(context);
    for (std::size_t i = 0; i < out_plane; ++i) {
        for (int c = 0; c < 4; ++c) out.rgba[i * 4 + c] = planes_out[kPlaneOfChannel[c] * out_plane + i];
    }
    return out;
}

RgbaImage fit_rgba(const RgbaImage& image, int max_side) {
    const std::uint32_t longest = std::max(image.width, image.height);
    // A max_side below 1, or an image already within the limit, returns the image unchanged.
    if (max_side < 1 || longest <= static_cast<std::uint32_t>(max_side)) return image;
    const auto scaled = [&](std::uint32_t side) {
        // For example, 4000 × 3000 fitted to 1000 gives 1000 × lround(750.0) = 750. A side that
        // would round to 0, such as 1 of 10000 at 100, is kept at 1.
        return std::max(1L, std::lround(static_cast<double>(side) * max_side / longest));
    };
    const bool wide = image.width >= image.height;
    const int width = wide ? max_side : static_cast<int>(scaled(image.width));
    const int height = wide ? static_cast<int>(scaled(image.height)) : max_side;
    return resize_rgba(image, width, height);
}

namespace {

struct JpegEncode {
    JpegFailure failure;
    jpeg_compress_struct info{};
    // jpeg_mem_dest allocates this buffer and sets length; encode_jpeg frees it on both success
    // and failure.
    unsigned char* buffer = nullptr;
    unsigned long length = 0;
};

bool encode_jpeg_into(const Bytes& rgb, std::uint32_t width, std::uint32_t height, int quality, JpegEncode& e) {
    jpeg_compress_struct& info = e.info;
    info.err = jpeg_std_error(&e.failure.manager);
    e.failure.manager.error_exit = jpeg_fail;
    e.failure.manager.emit_message = jpeg_ignore_message;
    if (setjmp(e.failure.jump) != 0) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    // Given a null buffer, libjpeg allocates the output itself and reports its size in length.
    jpeg_mem_dest(&info, &e.buffer, &e.length);
    info.image_width = width;
    info.image_height = height;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // jpeg_set_defaults reads in_color_space, so the input description must be set before it.
    jpeg_set_defaults(&info);
    // TRUE limits the quantization tables to baseline values.
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // libjpeg's row type is not const, so the const input rows are cast to fit it.
        auto* row = const_cast<JSAMPROW>(rgb.data() + std::size_t{info.next_scanline} * width * 3);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

}  // namespace

Result<Bytes> encode_jpeg(const RgbaImage& image, int quality) {
    if (image.width == 0 || image.height == 0 || image.width > kLargestSide || image.height > kLargestSide ||
        image.rgba.size() != std::size_t{image.width} * image.height * 4) {
        return fail(CoreError::media("jpeg: not a valid image", ErrorCategory::DamagedInput));
    }
    try {
        const RgbaImage opaque = laid_over_white(image);
        Bytes rgb(std::size_t{image.width} * image.height * 3);
        // After flattening onto white, each pixel's alpha byte is dropped to give packed RGB.
        for (std::size_t i = 0, o = 0; i < opaque.rgba.size(); i += 4, o += 3) {
            for (std::size_t c = 0; c < 3; ++c) rgb[o + c] = opaque.rgba[i + c];
        }
        auto e = std::make_unique<JpegEncode>();
        // Quality is clamped to libjpeg's range of 1 to 100.
        const bool done = encode_jpeg_into(rgb, image.width, image.height, std::clamp(quality, 1, 100), *e);
        Bytes out;
        if (done) out.assign(e->buffer, e->buffer + e->length);
        // std::free with a null pointer does nothing, so this also covers a failure before any
        // buffer was allocated.
        std::free(e->buffer);
        if (!done)
            return fail(CoreError::media(fmt::format("jpeg: {}", e->failure.message), ErrorCategory::DamagedInput));
        return out;
    } catch (const std::bad_alloc&) {
        return fail(CoreError::out_of_memory_in("jpeg"));
    }
}

}  // namespace glint::media
