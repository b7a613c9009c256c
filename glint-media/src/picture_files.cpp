/*
 * Turns PNG and JPEG bytes into qr::CameraFrame grey frames with one byte per pixel, and writes
 * RgbaImage pixels back out as PNG. Both readers check the leading magic bytes, then check the
 * header's size with acceptable_size before any pixel buffer is allocated. Each library converts
 * to grey during decoding. libjpeg reports errors by long-jumping into decode_jpeg_into, so all
 * state that crosses the jump sits in a heap record owned by decode_jpeg. grey_png_of keeps only
 * the first byte of each RGBA pixel, while rgba_png_of keeps all four.
 */
#include "glint/media/picture_files.hpp"

#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include <fmt/format.h>

#include "glint/base/posix_io.hpp"

namespace glint::media {
namespace {

bool is_png(ByteView head) {
    // This is the 8-byte PNG signature; shorter input is rejected before std::equal could read
    // past its end.
    static constexpr std::uint8_t magic[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return head.size() >= sizeof magic && std::equal(std::begin(magic), std::end(magic), head.begin());
}

// A JPEG starts with the SOI marker FF D8, and the next marker's FF follows at once.
bool is_jpeg(ByteView head) { return head.size() >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF; }

bool acceptable_size(std::uint64_t width, std::uint64_t height) {
    // Each side is capped at 65535, so the product cannot overflow 64 bits (65535 × 65535 is about
    // 4.3e9) before it is compared with kLargestPicturePixels; a zero side is refused.
    return width > 0 && height > 0 && width <= 65535 && height <= 65535 && width * height <= kLargestPicturePixels;
}

Result<qr::CameraFrame> decode_png(ByteView file, std::string_view name) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    // Only the header is read here; on failure libpng leaves its reason in image.message.
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) {
        return fail(CoreError::media(fmt::format("{}: not a readable PNG ({})", name, image.message),
                                     ErrorCategory::DamagedInput));
    }
    if (!acceptable_size(image.width, image.height)) {
        // begin_read holds libpng state, and finish_read is never reached on this path, so the
        // state is released here.
        png_image_free(&image);
        return fail(CoreError::media(fmt::format("{}: picture too large ({} × {})", name, image.width, image.height),
                                     ErrorCategory::Refused));
    }
    // Setting the format before finish_read makes libpng convert any colour type, bit depth or
    // alpha to 8-bit grey itself.
    image.format = PNG_FORMAT_GRAY;
    qr::CameraFrame frame;
    frame.width = static_cast<int>(image.width);
    frame.height = static_cast<int>(image.height);
    // PNG_IMAGE_SIZE uses the format just set, so the buffer holds one byte per pixel; the stride
    // of 0 below means rows are packed at exactly width bytes.
    frame.pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, frame.pixels.data(), 0, nullptr)) {
        return fail(
            CoreError::media(fmt::format("{}: damaged PNG ({})", name, image.message), ErrorCategory::DamagedInput));
    }
    return frame;
}

// libjpeg reports fatal errors through a callback that must not return.
// The callback only gets the error manager, so the manager comes first and
// the whole record is found from it.
struct JpegFailure {
    jpeg_error_mgr manager{};
    // The decoder lives in this record, not on the stack of the function that calls setjmp, so it
    // is still valid after the long jump.
    jpeg_decompress_struct info{};
    jpeg_progress_mgr progress{};
    std::jmp_buf jump{};
    // Whichever callback aborts fills this text, and decode_jpeg reads it after the failure.
    char message[JMSG_LENGTH_MAX] = {};
};
// The cast in jpeg_fail from the error manager pointer to the whole record is valid only while the
// manager sits at offset 0 of a standard-layout type.
static_assert(std::is_standard_layout_v<JpegFailure> && offsetof(JpegFailure, manager) == 0);

void jpeg_fail(j_common_ptr info) {
    auto* failure = reinterpret_cast<JpegFailure*>(info->err);
    (*info->err->format_message)(info, failure->message);
    std::longjmp(failure->jump, 1);
}

// A progressive JPEG may hold any number of scans, each a pass over the
// whole picture; a forged file with thousands of them decodes for minutes.
// Real ones have about ten.
constexpr int kMostJpegScans = 300;

// libjpeg calls this progress monitor periodically while decoding. Once input_scan_number passes
// 300, it aborts the same way jpeg_fail does, with its own message.
void jpeg_check_scans(j_common_ptr info) {
    if (!info->is_decompressor) return;
    if (reinterpret_cast<j_decompress_ptr>(info)->input_scan_number <= kMostJpegScans) return;
    auto* failure = reinterpret_cast<JpegFailure*>(info->err);
    std::snprintf(failure->message, sizeof failure->message, "more than %d scans", kMostJpegScans);
    std::longjmp(failure->jump, 1);
}

// libjpeg warnings and trace messages are dropped; only fatal errors stop decoding.
void jpeg_ignore_message(j_common_ptr, int) {}

// Everything that must survive a long jump (the decoder too) lives in `out`
// and `failure`, which the caller owns; no object with a destructor is
// created here after setjmp.
bool decode_jpeg_into(ByteView file, qr::CameraFrame& out, JpegFailure& failure, bool& too_large) {
    jpeg_decompress_struct& info = failure.info;
    info.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = jpeg_fail;
    failure.manager.emit_message = jpeg_ignore_message;
    // setjmp returns nonzero only when a callback long-jumps back here; destroying the decoder
    // releases whatever libjpeg had allocated so far.
    if (setjmp(failure.jump) != 0) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    // jpeg_create_decompress clears the decoder's fields except the error manager, so the progress
    // monitor is installed after it.
    failure.progress.progress_monitor = jpeg_check_scans;
    info.progress = &failure.progress;
    jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
    // With TRUE, a stream that holds no image is a fatal error and ends in jpeg_fail.
    jpeg_read_header(&info, TRUE);
    // This size check comes before jpeg_start_decompress and the pixel buffer, so an oversized
    // header costs no allocation.
    if (!acceptable_size(info.image_width, info.image_height)) {
        too_large = true;
        jpeg_destroy_decompress(&info);
        return false;
    }
    info.out_color_space = JCS_GRAYSCALE;  // the luma channel, no colour conversion
    jpeg_start_decompress(&info);
    out.width = static_cast<int>(info.output_width);
    out.height = static_cast<int>(info.output_height);
    out.pixels.resize(std::size_t{info.output_width} * info.output_height);
    // One scanline at a time is written straight into its row of the frame.
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = out.pixels.data() + std::size_t{info.output_scanline} * info.output_width;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

Result<qr::CameraFrame> decode_jpeg(ByteView file, std::string_view name) {
    qr::CameraFrame frame;
    // The record is on the heap and outlives decode_jpeg_into, so the jmp_buf and decoder it holds
    // stay valid across the long jump.
    auto failure = std::make_unique<JpegFailure>();
    bool too_large = false;
    if (decode_jpeg_into(file, frame, *failure, too_large)) return frame;
    // too_large tells a refused size apart from a damaged stream, and the two get different error
    // categories.
    if (too_large) return fail(CoreError::media(fmt::format("{}: picture too large", name), ErrorCategory::Refused));
    return fail(
        CoreError::media(fmt::format("{}: damaged JPEG ({})", name, failure->message), ErrorCategory::DamagedInput));
}

// libpng's write callback appends each chunk to the Bytes that png_set_write_fn registered as the
// io pointer.
void append_png_bytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

}  // namespace

bool looks_like_picture(ByteView head) { return is_png(head) || is_jpeg(head); }

Result<qr::CameraFrame> decode_grey_picture(ByteView file, std::string_view name) {
    try {
        // std::bad_alloc from the frame's pixel buffer is turned into an out-of-memory result
        // below.
        if (is_png(file)) return decode_png(file, name);
        if (is_jpeg(file)) return decode_jpeg(file, name);
    } catch (const std::bad_alloc&) {
        return fail(CoreError::out_of_memory_in(std::string(name)));
    }
    return fail(CoreError::media(fmt::format("{}: not a PNG or JPEG picture", name), ErrorCategory::DamagedInput));
}

Result<qr::CameraFrame> read_grey_picture(const std::filesystem::path& path) {
    // read_file caps the file at kLargestPictureFileBytes; its errors keep their category, with
    // the path put in front of the message.
    auto file = read_file(path, kLargestPictureFileBytes);
    if (!file)
        return fail(
            CoreError::media(fmt::format("{}: {}", path.string(), file.error().message()), file.error().category()));
    return decode_grey_picture(*file, path.string());
}

Result<Bytes> grey_png_of(const RgbaImage& image) {
    // No custom error functions are given, so libpng reports errors by long-jumping to png_jmpbuf.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return fail(CoreError::out_of_memory_in("png"));
    png_infop info = png_create_info_struct(png);
    Bytes out;
    std::vector<std::uint8_t> row(image.width);
    // One cleanup path serves both a failed info allocation and a libpng error jump.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return fail(CoreError::media("png: could not write the image", ErrorCategory::DamagedInput));
    }
    png_set_write_fn(png, &out, append_png_bytes, nullptr);
    // Level 1 is zlib's fastest compression, favouring speed over file size.
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (std::uint32_t y = 0; y < image.height; ++y) {
        const std::uint8_t* rgba = image.rgba.data() + std::size_t{y} * image.width * 4;
        // The first byte of each RGBA pixel, the red channel, is written as the grey value.
        for (std::uint32_t x = 0; x < image.width; ++x) row[x] = rgba[std::size_t{x} * 4];
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

Result<Bytes> rgba_png_of(const RgbaImage& image) {
    if (image.width == 0 || image.height == 0 || image.rgba.size() != std::size_t{image.width} * image.height * 4)
        return fail(CoreError::media("png: not a whole image", ErrorCategory::DamagedInput));
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = image.width;
    png.height = image.height;
    png.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    if (!png_image_write_get_memory_size(png, size, 0, image.rgba.data(), 0, nullptr))
        return fail(CoreError::media(fmt::format("png: {}", png.message), ErrorCategory::DamagedInput));
    Bytes out(size);
    if (!png_image_write_to_memory(&png, out.data(), &size, 0, image.rgba.data(), 0, nullptr))
        return fail(CoreError::media(fmt::format("png: {}", png.message), ErrorCategory::DamagedInput));
    out.resize(size);
    return out;
}

}  // namespace glint::media
