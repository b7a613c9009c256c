#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "glint/base/core_error.hpp"
#include "glint/qr/camera_frame.hpp"

namespace glint::media {

// The frames of a video file, one at a time, as grey images: the luma plane
// taken as it is (any container and codec the FFmpeg libraries read).
class VideoFrames {
public:
    static Result<VideoFrames> open(const std::filesystem::path& path);

    VideoFrames(VideoFrames&&) noexcept;
    VideoFrames& operator=(VideoFrames&&) noexcept;
    ~VideoFrames();

    // The next frame, nothing at the end of the video, or an error.
    Result<std::optional<qr::CameraFrame>> next();

    // The container's frame count estimate (0 when unknown).
    std::int64_t expected_frames() const;

private:
    struct State;
    explicit VideoFrames(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace glint::media
