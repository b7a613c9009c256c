#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace glint::desktop {

// When the frame loop wants its next frame.
struct RepaintRequest {
    enum class When : std::uint8_t { OnInput, Immediately, After };
    When when = When::OnInput;
    double after_seconds = 0.0;

    static RepaintRequest on_input() { return {}; }
    static RepaintRequest immediately() { return {When::Immediately, 0.0}; }
    static RepaintRequest after(double seconds) { return {When::After, seconds}; }
    friend bool operator==(const RepaintRequest&, const RepaintRequest&) = default;
};

// What the window hands to one frame.
struct FrameInput {
    std::vector<std::optional<std::filesystem::path>> dropped_files;  // an entry may lack a path
    double frame_seconds = 0.0;
    // Whether the previous frame reached the screen. A frame the swap chain
    // did not take (a resize, a lost surface) is no refresh for the codes.
    bool previous_frame_shown = true;
};

}  // namespace glint::desktop
