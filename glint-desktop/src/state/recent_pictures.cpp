/*
 * Decodes a picture file into RGBA and shrinks it to fit a square bound, turning any decode error
 * into plain words. thumbnail_png chains that decode at the thumbnail side with PNG encoding.
 */
#include "state/recent_pictures.hpp"

#include "glint/app/plain_words.hpp"
#include "glint/media/picture_files.hpp"
#include "glint/media/picture_rgba.hpp"

namespace glint::desktop {

Outcome<RgbaImage> read_fitted_picture(const std::filesystem::path& file, int max_side) {
    auto picture = media::read_rgba_picture(file, media::kLargestPicturePixels);
    if (!picture) return std::unexpected(app::plain_words(picture.error()));
    return media::fit_rgba(*picture, max_side);
}

std::optional<Bytes> thumbnail_png(const std::filesystem::path& file) {
    auto picture = read_fitted_picture(file, kThumbnailSide);
    if (!picture) return std::nullopt;
    auto png = media::rgba_png_of(*picture);
    // A read, decode or encode failure all give the same empty result, so a caller cannot tell
    // them apart.
    if (!png) return std::nullopt;
    return std::move(*png);
}

}  // namespace glint::desktop
