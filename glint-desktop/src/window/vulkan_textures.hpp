#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include <imgui.h>

namespace glint::desktop {

// How an image is sampled when drawn larger or smaller than it is: smooth
// for photos and previews, nearest for codes, whose modules must keep sharp
// edges.
enum class Sampling : std::uint8_t { Smooth, Nearest };

// What the pixels handed over are: 8-bit RGBA, or 8-bit grey, stored as one
// byte a pixel and drawn as (g, g, g, 255): a camera frame's preview is a
// quarter of the bytes to copy that way.
enum class PixelLayout : std::uint8_t { Rgba, Grey };

inline constexpr std::size_t bytes_per_pixel(PixelLayout layout) { return layout == PixelLayout::Grey ? 1 : 4; }

// An image uploaded to the GPU for drawing: the toolkit's renderer has no
// user textures of its own, so each image carries its descriptor set and is
// bound by a draw-list callback just before it is drawn.
struct GpuTexture {
    int width = 0;
    int height = 0;
    Sampling sampling = Sampling::Smooth;
    PixelLayout layout = PixelLayout::Rgba;
    void* descriptor_set = nullptr;
    // The Vulkan objects behind it, released by release_texture.
    std::uint64_t image = 0, memory = 0, view = 0;
    // A staging buffer kept mapped once the pixels are replaced in place,
    // and whether its copy into the image still has to be recorded.
    std::uint64_t staging = 0, staging_memory = 0;
    void* staging_pixels = nullptr;
    bool copy_pending = false;
};

// Uploads width × height pixels of the layout's bytes each. Waits for the copy.
std::optional<GpuTexture> upload_texture(int width, int height, const std::uint8_t* pixels,
                                         Sampling sampling = Sampling::Smooth, PixelLayout layout = PixelLayout::Rgba);

// Replaces the pixels of a texture with new ones of the same size without
// waiting: they go into the texture's own staging buffer now, and the copy
// into the image is recorded at the start of the next frame
// (record_pending_copy). The GPU must be done with the texture.
bool replace_texture_pixels(GpuTexture& texture, const std::uint8_t* pixels);

// Records the texture's pending copy into `command_buffer`, outside a render pass.
void record_pending_copy(void* command_buffer, GpuTexture& texture);

// Frees the texture; the GPU must be done with it.
void release_texture(const GpuTexture& texture);

// Frees the sampler and pipeline of nearest sampling; call before the
// renderer shuts down, after every texture is released.
void release_sampling_objects();

// Adds the texture to a draw list over the rectangle.
void draw_texture(ImDrawList* list, const GpuTexture& texture, ImVec2 min, ImVec2 max);

// The command buffer being recorded; set by the window around rendering.
void set_recording_command_buffer(void* command_buffer);

}  // namespace glint::desktop
