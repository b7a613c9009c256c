/*
 * Turns a large picked photo into a smaller JPEG copy and builds picture previews.
 * make_photo_offer filters by name and file size, then decodes once, keeping the pixels shared in
 * a PhotoCandidate. shrink_photo resizes by the size choice and encodes at the quality choice.
 * make_smaller_photo_pack wraps that JPEG in a single-file pack with its fingerprint and both
 * sizes. The index tables clamp out-of-range choices to their last entry. Previews decode under
 * the same pixel limit and fit into the preview square.
 */
#include "state/photo_copy.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>

#include "glint/app/plain_words.hpp"
#include "glint/base/picture_name.hpp"
#include "glint/base/utf8_text.hpp"
#include "glint/media/picture_rgba.hpp"
#include "glint/pack/fingerprint.hpp"
#include "glint/pack/pack.hpp"
#include "state/jobs.hpp"

namespace glint::desktop {

namespace {

// Entry 0 means keep the original dimensions; shrink_photo checks for it.
constexpr int kLongestSides[] = {0, 2560, 1600, 1024};
constexpr int kQualities[] = {85, 70, 50};
constexpr std::string_view kSizeLabels[] = {"Original", "Large", "Medium", "Small"};
constexpr std::string_view kQualityLabels[] = {"High", "Medium", "Low"};

// Example: index 7 reads as slot 3, Small, 1024 pixels.
std::size_t size_slot(std::uint8_t index) { return std::min<std::size_t>(index, 3); }
std::size_t quality_slot(std::uint8_t index) { return std::min<std::size_t>(index, 2); }

}  // namespace

int photo_longest_side(std::uint8_t size_index) { return kLongestSides[size_slot(size_index)]; }
int photo_jpeg_quality(std::uint8_t quality_index) { return kQualities[quality_slot(quality_index)]; }
std::string_view photo_size_label(std::uint8_t size_index) { return kSizeLabels[size_slot(size_index)]; }
std::string_view photo_quality_label(std::uint8_t quality_index) { return kQualityLabels[quality_slot(quality_index)]; }

bool is_shrinkable_photo_name(std::string_view name) {
    // A GIF is left alone: it may be animated, and its copy would keep one frame.
    const auto format = picture_format_of_name(name);
    return format && *format != PictureFormat::Gif;
}

std::string smaller_photo_name(const std::filesystem::path& path) {
    // The lossy conversion lets a non-UTF-8 file name still give a stem.
    std::string stem = utf8::lossy(path.filename().native());
    // Only the last extension goes: "a.b.png" gives "a.b.jpg", while ".png" leaves an empty stem
    // and so "photo.jpg".
    if (const std::size_t dot = stem.rfind('.'); dot != std::string::npos) stem.erase(dot);
    if (stem.empty()) return "photo.jpg";
    return stem + ".jpg";
}

std::optional<PhotoCandidate> make_photo_offer(const std::filesystem::path& path, std::uint32_t threshold_kb) {
    struct stat info {};
    // A failed stat or a non-regular file, such as a folder, gives no offer before anything is
    // read.
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    const std::string name = utf8::lossy(path.filename().native());
    const auto size = static_cast<std::uint64_t>(info.st_size);
    // The threshold is in KiB: 500 means more than 512000 bytes, so a file of exactly 512000 is
    // not offered. The multiply is done in 64 bits.
    if (!is_shrinkable_photo_name(name) || size <= std::uint64_t{threshold_kb} * 1024) return std::nullopt;
    // The costly decode runs only after the cheap name and size checks pass.
    auto image = media::read_rgba_picture(path, kLargestPhotoPixels);
    if (!image) return std::nullopt;
    return PhotoCandidate{path, name, size, std::make_shared<const DecodedImage>(std::move(*image))};
}

Result<Bytes> shrink_photo(const RgbaImage& image, std::uint8_t size_index, std::uint8_t quality_index) {
    const int longest = photo_longest_side(size_index);
    const std::uint32_t m = std::max(image.width, image.height);
    // Never enlarges: at Large (2560), a 2000×1500 image has 2560 ≥ 2000 and is only re-encoded.
    if (longest == 0 || static_cast<std::uint32_t>(longest) >= m) {
        return media::encode_jpeg(image, photo_jpeg_quality(quality_index));
    }
    // Example: a 4000×3000 image at Medium is fitted to a longest side of 1600 before encoding.
    return media::encode_jpeg(media::fit_rgba(image, longest), photo_jpeg_quality(quality_index));
}

Outcome<PhotoResult> make_smaller_photo_pack(const PhotoCandidate& photo, std::uint8_t size_index,
                                             std::uint8_t quality_index) {
    // A candidate without pixels cannot be shrunk.
    if (!photo.image) return std::unexpected("no picture");
    auto jpeg = shrink_photo(*photo.image, size_index, quality_index);
    if (!jpeg) return std::unexpected(app::plain_words(jpeg.error()));
    const std::string name = smaller_photo_name(photo.source);
    // The new .jpg name fills both name arguments, with default PackOptions.
    auto pack = pack::pack_single(pack::PayloadKind::File, name, name, *jpeg, pack::PackOptions{});
    if (!pack) return std::unexpected(app::plain_words(pack.error()));
    std::string fingerprint = pack::pack_fingerprint(pack->manifest);
    // Carries both the original file size and the JPEG's byte count.
    return PhotoResult{std::move(pack->bytes), name, std::move(fingerprint), photo.file_size, jpeg->size()};
}

// Null when the bytes do not decode within the pixel limit.
std::shared_ptr<const RgbaImage> picture_preview(ByteView file) {
    auto image = media::decode_rgba_picture(file, kLargestPhotoPixels);
    if (!image) return nullptr;
    return std::make_shared<const RgbaImage>(media::fit_rgba(*image, kPreviewSide));
}

std::shared_ptr<const RgbaImage> picture_file_preview(const std::filesystem::path& path) {
    auto image = media::read_rgba_picture(path, kLargestPhotoPixels);
    if (!image) return nullptr;
    return std::make_shared<const RgbaImage>(media::fit_rgba(*image, kPreviewSide));
}

}  // namespace glint::desktop
