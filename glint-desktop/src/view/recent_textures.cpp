/*
 * Hands each decoded picture waiting in the recent state to the texture store under its name, then
 * tells the recent state whether that upload worked.
 */
#include "view/recent_textures.hpp"

#include <string>
#include <vector>

#include "window/texture_store.hpp"

namespace glint::desktop {

void upload_recent_pictures(RecentState& recent) {
    if (recent.to_upload().empty()) return;
    std::vector<std::string> names;
    for (const auto& [name, image] : recent.to_upload()) names.push_back(name);
    for (const std::string& name : names) {
        const RgbaImage& image = recent.to_upload().at(name);
        // An image with a zero dimension is reported as failed without reaching the store.
        const bool ok =
            image.width > 0 && image.height > 0 &&
            store_texture(name, static_cast<int>(image.width), static_cast<int>(image.height), image.rgba.data());
        recent.uploaded(name, ok);
    }
}

}  // namespace glint::desktop
