#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "state/frame.hpp"

struct GLFWwindow;

namespace glint::desktop {

struct VulkanWindow;

// The short name of the graphics interface the window draws with.
inline constexpr std::string_view kGraphicsInterface = "vulkan";

struct WindowOptions {
    std::string title;
    std::string app_name;
    int width = 0;
    int height = 0;
    int min_width = 0;
    int min_height = 0;
    // 8-bit RGBA, row by row; empty for no icon.
    int icon_width = 0;
    int icon_height = 0;
    std::vector<std::uint8_t> icon_rgba;
};

// The one window: GLFW for the native shell, Vulkan for drawing (FIFO
// presentation, one frame in flight), Dear ImGui on top.
class Window {
public:
    // Opens the window and sets up drawing; the error says why it could not.
    static std::expected<std::unique_ptr<Window>, std::string> open(const WindowOptions& options);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Uploads the toolkit's font atlas; call after the fonts are added.
    std::expected<void, std::string> upload_fonts();
    // The colour behind everything drawn.
    void set_clear_colour(float r, float g, float b);

    bool should_close() const;
    // Waits for input or for the time the last frame asked for.
    void wait(const RepaintRequest& request);
    // Starts a toolkit frame and returns its input (dropped files, frame time).
    FrameInput begin_frame();
    // Renders and presents the frame; waits until the GPU is done with it.
    void end_frame();

    GLFWwindow* native() const { return window_; }

private:
    Window() = default;
    std::expected<void, std::string> init(const WindowOptions& options);

    GLFWwindow* window_ = nullptr;
    std::unique_ptr<VulkanWindow> vk_;
    bool glfw_ready_ = false;
    bool imgui_ready_ = false;
    int settle_frames_ = 0;
    bool last_frame_shown_ = true;
};

}  // namespace glint::desktop
