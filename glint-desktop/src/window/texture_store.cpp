#include "window/texture_store.hpp"

#include <map>

#include "window/vulkan_textures.hpp"

namespace glint::desktop {

namespace {

// Touched only on the window thread.
std::map<std::string, GpuTexture>& textures() {
    static std::map<std::string, GpuTexture> store;
    return store;
}

}  // namespace

bool store_texture(const std::string& name, int width, int height, const std::uint8_t* rgba) {
    auto uploaded = upload_texture(width, height, rgba);
    if (!uploaded) return false;
    auto& store = textures();
    if (auto it = store.find(name); it != store.end()) {
        release_texture(it->second);  // upload_texture waited for the queue, so the old one is idle
        it->second = *uploaded;
    } else {
        store.emplace(name, *uploaded);
    }
    return true;
}

bool has_texture(const std::string& name) { return textures().contains(name); }

void draw_named_texture(ImDrawList* list, const std::string& name, ImVec2 min, ImVec2 max) {
    const auto& store = textures();
    if (auto it = store.find(name); it != store.end()) draw_texture(list, it->second, min, max);
}

void release_textures_except(const std::set<std::string>& keep) {
    auto& store = textures();
    for (auto it = store.begin(); it != store.end();) {
        if (keep.contains(it->first)) {
            ++it;
        } else {
            release_texture(it->second);
            it = store.erase(it);
        }
    }
}

}  // namespace glint::desktop
