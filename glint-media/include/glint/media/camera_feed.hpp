#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "glint/base/bytes.hpp"
#include "glint/base/core_error.hpp"
#include "glint/media/camera_source.hpp"
#include "glint/qr/camera_frame.hpp"

namespace glint::media {

// One frame from the camera thread: the grey image for the code finder, a
// copy of its pixels for the window's preview (made on the camera thread so
// the window only uploads it, as a grey texture) and the moment it was taken.
struct CameraShot {
    qr::CameraFrame frame;
    Bytes preview;
    std::chrono::steady_clock::time_point taken;
};

// The window's end of a running camera.
class FrameFeed {
public:
    virtual ~FrameFeed() = default;
    // Takes every waiting shot without waiting and keeps only the newest.
    virtual std::optional<CameraShot> take_newest() = 0;
    // Why the camera stopped, once it has.
    virtual std::optional<CoreError> failure() const = 0;
    // Hands back a shot's buffer (its grey pixels once searched, its preview
    // once shown) for the camera thread to fill again.
    // By value: an override keeps the buffer.
    virtual void give_back(Bytes spent) { (void)spent; }  // NOLINT(performance-unnecessary-value-param)
};

using SourceOpener = std::function<Result<std::unique_ptr<CameraSource>>()>;

// Frames waiting for the window at most; the camera thread waits when full.
inline constexpr std::size_t kQueuedCameraFrames = 2;
// The pause after a grab that brought no frame.
inline constexpr auto kGrabRetryPause = std::chrono::milliseconds(30);

// Starts the camera thread "glint-camera": it opens the source and sends its
// frames through a channel of two. When the source cannot be opened or
// fails, it writes "camera: " and the reason through `report` (standard
// error by default) and ends. Dropping the feed ends the thread after its
// current frame, which releases the source.
std::unique_ptr<FrameFeed> start_camera(SourceOpener open, std::function<void(const std::string&)> report = {});

}  // namespace glint::media
