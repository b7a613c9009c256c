#pragma once

#include <cstdint>
#include <set>
#include <string>

#include <imgui.h>

#include "window/vulkan_textures.hpp"

namespace glint::desktop {

// Named images the pages draw ("qr-grid", "cam", "send-preview", ...). An
// upload replaces the image of the same name; one of the same size and
// sampling keeps its GPU image and only its pixels change, copied at the
// start of the next frame. Drawing code names images; the application
// state decides which names stay alive.
bool store_texture(const std::string& name, int width, int height, const std::uint8_t* pixels,
                   Sampling sampling = Sampling::Smooth, PixelLayout layout = PixelLayout::Rgba);
bool has_texture(const std::string& name);
// Draws the image over the rectangle; nothing if there is none by that name.
void draw_named_texture(ImDrawList* list, const std::string& name, ImVec2 min, ImVec2 max);
// Frees every image whose name is not in `keep`; call while the GPU is idle.
void release_textures_except(const std::set<std::string>& keep);
// Records the pixel copies of images replaced since the last frame; the
// window calls it before its render pass.
void record_texture_copies(void* command_buffer);

}  // namespace glint::desktop
