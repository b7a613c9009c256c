#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <imgui.h>

namespace glint::desktop {

// An image uploaded to the GPU for drawing: the toolkit's renderer has no
// user textures of its own, so each image carries its descriptor set and is
// bound by a draw-list callback just before it is drawn.
struct GpuTexture {
    int width = 0;
    int height = 0;
    void* descriptor_set = nullptr;
    // The Vulkan objects behind it, released by release_texture.
    std::uint64_t image = 0, memory = 0, view = 0;
};

// Uploads 8-bit RGBA pixels (width × height × 4 bytes). Waits for the copy.
std::optional<GpuTexture> upload_texture(int width, int height, const std::uint8_t* rgba);

// Frees the texture; the GPU must be done with it.
void release_texture(const GpuTexture& texture);

// Adds the texture to a draw list over the rectangle.
void draw_texture(ImDrawList* list, const GpuTexture& texture, ImVec2 min, ImVec2 max);

// The command buffer being recorded; set by the window around rendering.
void set_recording_command_buffer(void* command_buffer);

}  // namespace glint::desktop
