#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "glint/media/camera_feed.hpp"
#include "glint/media/finder_thread.hpp"

namespace glint::desktop {

// What a receive by camera runs on: the camera thread, the code-finder
// thread and the clock of the one-second statistics. Tests give fakes.
struct ReceiveDevices {
    // Starts the camera thread; null when it cannot be started.
    std::function<std::unique_ptr<media::FrameFeed>()> open_camera;
    // Starts the code-finder thread; null when it cannot be started.
    std::function<std::unique_ptr<media::FinderThread>()> start_finder;
    // The clock; the steady clock when not set.
    std::function<std::chrono::steady_clock::time_point()> now;
};

// The program's own: the camera GLINTPOST_CAMERA names (`camera_variable`,
// null when unset) and the core's code finder on its own thread.
ReceiveDevices standard_receive_devices(const char* camera_variable);

}  // namespace glint::desktop
