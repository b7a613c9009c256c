#include "grey_image_files.hpp"

#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <new>
#include <type_traits>

#include <jpeglib.h>
#include <png.h>

#include <fmt/format.h>

#include "byte_files.hpp"

namespace glint::cli {
namespace {

bool is_png(ByteView head) {
    static constexpr std::uint8_t magic[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return head.size() >= sizeof magic && std::equal(std::begin(magic), std::end(magic), head.begin());
}

bool is_jpeg(ByteView head) { return head.size() >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF; }

bool acceptable_size(std::uint64_t width, std::uint64_t height) {
    return width > 0 && height > 0 && width <= 65535 && height <= 65535 && width * height <= kLargestPicturePixels;
}

std::expected<qr::CameraFrame, std::string> decode_png(ByteView file, const std::string& name) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) {
        return std::unexpected(fmt::format("{}: not a readable PNG ({})", name, image.message));
    }
    if (!acceptable_size(image.width, image.height)) {
        png_image_free(&image);
        return std::unexpected(fmt::format("{}: picture too large ({} × {})", name, image.width, image.height));
    }
    image.format = PNG_FORMAT_GRAY;
    qr::CameraFrame frame;
    frame.width = image.width;
    frame.height = image.height;
    frame.luma.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, frame.luma.data(), 0, nullptr)) {
        return std::unexpected(fmt::format("{}: damaged PNG ({})", name, image.message));
    }
    return frame;
}

// libjpeg reports fatal errors through a callback that must not return.
// The callback only gets the error manager, so the manager comes first and
// the whole record is found from it.
struct JpegFailure {
    jpeg_error_mgr manager{};
    jpeg_decompress_struct info{};
    jpeg_progress_mgr progress{};
    std::jmp_buf jump{};
    char message[JMSG_LENGTH_MAX] = {};
};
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

void jpeg_check_scans(j_common_ptr info) {
    if (!info->is_decompressor) return;
    if (reinterpret_cast<j_decompress_ptr>(info)->input_scan_number <= kMostJpegScans) return;
    auto* failure = reinterpret_cast<JpegFailure*>(info->err);
    std::snprintf(failure->message, sizeof failure->message, "more than %d scans", kMostJpegScans);
    std::longjmp(failure->jump, 1);
}

void jpeg_ignore_message(j_common_ptr, int) {}

// Everything that must survive a long jump (the decoder too) lives in `out`
// and `failure`, which the caller owns; no object with a destructor is
// created here after setjmp.
bool decode_jpeg_into(ByteView file, qr::CameraFrame& out, JpegFailure& failure, bool& too_large) {
    jpeg_decompress_struct& info = failure.info;
    info.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = jpeg_fail;
    failure.manager.emit_message = jpeg_ignore_message;
    if (setjmp(failure.jump) != 0) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    failure.progress.progress_monitor = jpeg_check_scans;
    info.progress = &failure.progress;
    jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&info, TRUE);
    if (!acceptable_size(info.image_width, info.image_height)) {
        too_large = true;
        jpeg_destroy_decompress(&info);
        return false;
    }
    info.out_color_space = JCS_GRAYSCALE;  // the luma channel, no colour conversion
    jpeg_start_decompress(&info);
    out.width = info.output_width;
    out.height = info.output_height;
    out.luma.resize(std::size_t{out.width} * out.height);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = out.luma.data() + std::size_t{info.output_scanline} * out.width;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

std::expected<qr::CameraFrame, std::string> decode_jpeg(ByteView file, const std::string& name) {
    qr::CameraFrame frame;
    auto failure = std::make_unique<JpegFailure>();
    bool too_large = false;
    if (decode_jpeg_into(file, frame, *failure, too_large)) return frame;
    if (too_large) return std::unexpected(fmt::format("{}: picture too large", name));
    return std::unexpected(fmt::format("{}: damaged JPEG ({})", name, failure->message));
}

}  // namespace

bool looks_like_picture(ByteView head) { return is_png(head) || is_jpeg(head); }

std::expected<qr::CameraFrame, std::string> read_grey_picture(const std::filesystem::path& path) {
    auto file = read_file_bytes(path);
    if (!file) return std::unexpected(file.error());
    try {
        if (is_png(*file)) return decode_png(*file, path.string());
        if (is_jpeg(*file)) return decode_jpeg(*file, path.string());
    } catch (const std::bad_alloc&) {
        return std::unexpected(fmt::format("{}: out of memory", path.string()));
    }
    return std::unexpected(fmt::format("{}: not a PNG or JPEG picture", path.string()));
}

}  // namespace glint::cli
