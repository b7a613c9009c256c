#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "glint/base/core_error.hpp"
#include "glint/media/video_files.hpp"
#include "glint/qr/camera_frame.hpp"

namespace glint::media {

// The frames of a list of input files, in order: a picture file (PNG or
// JPEG) is one still frame (searched as a page when page-sized), a folder
// gives its pictures in name order, anything else is read as a video whose
// frames are camera frames. Every frame is marked as recorded: searched
// within a budget of work, not of time.
class FrameSource {
public:
    // Told why a picture inside a folder was skipped.
    using SkipReport = std::function<void(const std::string& reason)>;

    explicit FrameSource(std::vector<std::filesystem::path> inputs, SkipReport on_skip = {});

    // The next frame, nothing when every input is used up, or an error that
    // ends the reading. Unreadable pictures inside a folder are skipped and
    // reported to `on_skip`.
    Result<std::optional<qr::CameraFrame>> next();

private:
    struct Pending {
        std::filesystem::path path;
        bool inside_folder = false;
    };

    Result<void> expand_folder(const std::filesystem::path& folder);

    std::deque<Pending> pending_;
    std::optional<VideoFrames> video_;
    SkipReport on_skip_;
};

}  // namespace glint::media
