#pragma once

#include <optional>
#include <string_view>

namespace glint {

// The picture formats the program decodes (thumbnails, previews, photo
// copies, frames read from files).
enum class PictureFormat { Png, Jpeg, Gif, Webp };

// The format a file name's extension (the text after its last ".", in any
// ASCII case) names: png; jpg or jpeg; gif; webp. Nothing for any other
// name, HEIC and HEIF photos included. The name is a file name, not a path.
std::optional<PictureFormat> picture_format_of_name(std::string_view file_name);

// True when the file name's extension names one of the formats above.
bool is_picture_name(std::string_view file_name);

}  // namespace glint
