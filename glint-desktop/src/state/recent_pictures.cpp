#include "state/recent_pictures.hpp"

namespace glint::desktop {

Outcome<RgbaImage> read_fitted_picture(const std::filesystem::path& file, int max_side) {
    (void)file;
    (void)max_side;
    return std::unexpected("pictures cannot be read yet");
}

std::optional<Bytes> thumbnail_png(const std::filesystem::path& file) {
    (void)file;
    return std::nullopt;
}

}  // namespace glint::desktop
