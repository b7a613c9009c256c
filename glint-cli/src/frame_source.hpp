#pragma once

#include <deque>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "glint/qr/camera_frame.hpp"
#include "video_frames.hpp"

namespace glint::cli {

// The frames of the command line's inputs, in order: a picture file (PNG or
// JPEG) is one frame, a folder gives its pictures in name order, anything
// else is read as a video.
class FrameSource {
public:
    explicit FrameSource(std::vector<std::filesystem::path> inputs);

    // The next frame, nothing when every input is used up, or an error that
    // ends the decoding. Unreadable pictures inside a folder are skipped
    // with a warning on standard error.
    std::expected<std::optional<qr::CameraFrame>, std::string> next();

private:
    struct Pending {
        std::filesystem::path path;
        bool inside_folder = false;
    };

    std::expected<void, std::string> expand_folder(const std::filesystem::path& folder);

    std::deque<Pending> pending_;
    std::optional<VideoFrames> video_;
};

}  // namespace glint::cli
