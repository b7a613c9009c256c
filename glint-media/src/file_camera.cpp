/*
 * Plays a picture, folder or video as a camera at 30 frames per second through a FrameSource, and
 * starts over when it runs out.
 */
#include "glint/media/file_camera.hpp"

#include <algorithm>
#include <chrono>
#include <optional>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "glint/media/frame_source.hpp"

namespace glint::media {
namespace {

constexpr auto kFrameInterval = std::chrono::microseconds(1'000'000 / 30);

class FileCamera : public CameraSource {
public:
    explicit FileCamera(std::filesystem::path path) : path_(std::move(path)) {}

    Result<std::optional<qr::CameraFrame>> next_frame() override {
        const auto now = std::chrono::steady_clock::now();
        // The pace is kept from the planned time. After a sleep, the next frame is planned one
        // interval after this one. A late caller starts from now rather than catching up in a
        // burst. The first call never waits.
        if (now < next_frame_) std::this_thread::sleep_for(next_frame_ - now);
        next_frame_ = std::max(now, next_frame_) + kFrameInterval;

        if (!source_) source_.emplace(std::vector<std::filesystem::path>{path_});
        auto frame = source_->next();
        if (!frame) return fail(frame.error());
        if (*frame) {
            played_any_ = true;
            return frame;
        }
        // The pass at the end returns no frame, which the camera thread takes as a short pause. A
        // file that never gave a frame is an error instead, so it cannot loop forever.
        source_.reset();  // the end: play it again
        if (!played_any_)
            return fail(CoreError::media(fmt::format("{}: no frames", path_.string()), ErrorCategory::DamagedInput));
        return std::optional<qr::CameraFrame>{};
    }

private:
    std::filesystem::path path_;
    std::optional<FrameSource> source_;
    bool played_any_ = false;
    std::chrono::steady_clock::time_point next_frame_{};
};

}  // namespace

Result<std::unique_ptr<CameraSource>> open_file_camera(const std::filesystem::path& path) {
    std::error_code error;
    // An error while checking counts as the file not existing.
    if (!std::filesystem::exists(path, error))
        return fail(CoreError::media(fmt::format("{}: no such file", path.string()), ErrorCategory::FileSystem));
    return std::unique_ptr<CameraSource>(std::make_unique<FileCamera>(path));
}

}  // namespace glint::media
