/*
 * Checks that picture_format_of_name picks the format from the text after the last dot, ignoring
 * ASCII case, and that is_picture_name agrees with it.
 */
#include <gtest/gtest.h>

#include <optional>

#include "glint/base/picture_name.hpp"

namespace glint {
namespace {

TEST(PictureName, TheExtensionAfterTheLastDotNamesTheFormat) {
    struct Case {
        const char* name;
        std::optional<PictureFormat> format;
    };
    // "e.jpg.txt" and "trailing." show that only the last dot counts. "f.jp" and "g.pngx" show
    // that the whole extension must match. Non-ASCII bytes ahead of "png" also leave the format
    // unknown.
    const Case cases[] = {
        {"a.png", PictureFormat::Png},   {"Photo.JPG", PictureFormat::Jpeg},
        {"b.jpeg", PictureFormat::Jpeg}, {"anim.Gif", PictureFormat::Gif},
        {"c.WebP", PictureFormat::Webp}, {"holiday.2024.jpeg", PictureFormat::Jpeg},
        {".png", PictureFormat::Png},  // a name that is only its extension
        {"photo.HEIC", std::nullopt},    {"d.heif", std::nullopt},
        {"e.jpg.txt", std::nullopt},     {"png", std::nullopt},
        {"trailing.", std::nullopt},     {"f.jp", std::nullopt},
        {"g.pngx", std::nullopt},        {"", std::nullopt},
        {"h.\xC3\xA9png", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(picture_format_of_name(c.name), c.format) << c.name;
        // is_picture_name must be true exactly when a format is found.
        EXPECT_EQ(is_picture_name(c.name), c.format.has_value()) << c.name;
    }
}

}  // namespace
}  // namespace glint
