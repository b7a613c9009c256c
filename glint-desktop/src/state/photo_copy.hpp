#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "glint/base/bytes.hpp"
#include "glint/base/rgba_image.hpp"
#include "state/job_event.hpp"

namespace glint::desktop {

// The largest photo decoded for an offer or a preview (about 512 MiB of pixels).
inline constexpr std::uint64_t kLargestPhotoPixels = 128'000'000;
// The preview on the Ready page fits in this square.
inline constexpr int kPreviewSide = 900;

// Size choices 0..3 ("Original", "Large", "Medium", "Small"): the longest
// side, 0 for not resized. Larger indices read as 3.
int photo_longest_side(std::uint8_t size_index);
// Quality choices 0..2 ("High", "Medium", "Low"): the JPEG quality. Larger indices read as 2.
int photo_jpeg_quality(std::uint8_t quality_index);
std::string_view photo_size_label(std::uint8_t size_index);
std::string_view photo_quality_label(std::uint8_t quality_index);

// jpg, jpeg, png and webp, by the text after the last ".", in any case.
bool is_shrinkable_photo_name(std::string_view name);
// "diagram.png" gives "diagram.jpg"; a name without a stem gives "photo.jpg".
std::string smaller_photo_name(const std::filesystem::path& path);

// A single picked file worth shrinking: a photo name above the threshold,
// decoded upright. Nothing when it is not one or does not decode.
std::optional<PhotoCandidate> make_photo_offer(const std::filesystem::path& path, std::uint32_t threshold_kb);

// The image resized for size choice `size_index` and written as a JPEG
// without metadata at quality choice `quality_index`.
Result<Bytes> shrink_photo(const RgbaImage& image, std::uint8_t size_index, std::uint8_t quality_index);

// The smaller copy packed as a File named by smaller_photo_name.
Outcome<PhotoResult> make_smaller_photo_pack(const PhotoCandidate& photo, std::uint8_t size_index,
                                             std::uint8_t quality_index);

// The Ready page's preview of a picture file's bytes, fitted into 900 × 900.
std::shared_ptr<const RgbaImage> picture_preview(ByteView file);
// The same read from the file on disk (a file too large for memory is refused unread).
std::shared_ptr<const RgbaImage> picture_file_preview(const std::filesystem::path& path);

}  // namespace glint::desktop
