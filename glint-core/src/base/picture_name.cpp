/*
 * Maps a file name's last extension to a picture format, ignoring ASCII case, with jpg and jpeg
 * both giving Jpeg; a name without a dot or with an unlisted extension gives no format.
 */
#include "glint/base/picture_name.hpp"

#include <array>
#include <utility>

#include "glint/base/ascii.hpp"

namespace glint {

namespace {

constexpr std::array<std::pair<std::string_view, PictureFormat>, 5> kPictureExtensions = {{
    {"png", PictureFormat::Png},
    {"jpg", PictureFormat::Jpeg},
    {"jpeg", PictureFormat::Jpeg},
    {"gif", PictureFormat::Gif},
    {"webp", PictureFormat::Webp},
}};

}  // namespace

std::optional<PictureFormat> picture_format_of_name(std::string_view file_name) {
    const std::size_t dot = file_name.rfind('.');
    if (dot == std::string_view::npos) return std::nullopt;
    // Only the text after the last dot counts, so "a.tar.png" gives Png; a trailing dot leaves an
    // empty extension that no listed entry equals.
    const std::string_view extension = file_name.substr(dot + 1);
    for (const auto& [listed, format] : kPictureExtensions) {
        if (equals_ignoring_ascii_case(extension, listed)) return format;
    }
    return std::nullopt;
}

bool is_picture_name(std::string_view file_name) { return picture_format_of_name(file_name).has_value(); }

}  // namespace glint
