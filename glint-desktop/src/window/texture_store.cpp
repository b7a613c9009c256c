/*
 * Keeps the named images in one function-local map from name to GPU texture and routes uploads
 * through it. An upload with the same size, sampling and layout only restages the pixels, for a
 * copy recorded at the next frame. Any other upload makes a new texture and frees the old one.
 */
#include "window/texture_store.hpp"

#include <map>

namespace glint::desktop {

namespace {

// Touched only on the window thread.
std::map<std::string, GpuTexture>& textures() {
    static std::map<std::string, GpuTexture> store;
    return store;
}

}  // namespace

bool store_texture(const std::string& name, int width, int height, const std::uint8_t* pixels, Sampling sampling,
                   PixelLayout layout) {
    auto& store = textures();
    auto it = store.find(name);
    if (it != store.end() && it->second.width == width && it->second.height == height &&
        it->second.sampling == sampling && it->second.layout == layout && replace_texture_pixels(it->second, pixels)) {
        return true;
    }
    auto uploaded = upload_texture(width, height, pixels, sampling, layout);
    if (!uploaded) return false;
    if (it != store.end()) {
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
    // erase returns the next element, so removing entries while walking the map skips nothing.
    for (auto it = store.begin(); it != store.end();) {
        if (keep.contains(it->first)) {
            ++it;
        } else {
            release_texture(it->second);
            it = store.erase(it);
        }
    }
}

void record_texture_copies(void* command_buffer) {
    // Every stored texture is offered here; record_pending_copy passes over those with no pending
    // copy.
    for (auto& [name, texture] : textures()) record_pending_copy(command_buffer, texture);
}

}  // namespace glint::desktop
