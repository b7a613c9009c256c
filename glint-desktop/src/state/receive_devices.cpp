#include "state/receive_devices.hpp"

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "glint/media/camera_source.hpp"

namespace glint::desktop {

namespace {

// The camera thread's last message, shared by the threads of one window.
struct ReportedReason {
    std::mutex mutex;
    std::string line;
};

}  // namespace

ReceiveDevices standard_receive_devices(const char* camera_variable) {
    ReceiveDevices devices;
    const auto choice = media::parse_camera_choice(camera_variable);
    // A missing camera is opened again every second while Receive is open:
    // each reason is written to standard error once, not at every try.
    auto last_reason = std::make_shared<ReportedReason>();
    devices.open_camera = [choice, last_reason]() -> std::unique_ptr<media::FrameFeed> {
        // The choice is opened (and a wrong one reported) on the camera thread.
        return media::start_camera(
            [choice]() -> Result<std::unique_ptr<media::CameraSource>> {
                if (!choice) return fail(choice.error());
                return media::open_camera_source(*choice);
            },
            [last_reason](const std::string& line) {
                const std::scoped_lock lock(last_reason->mutex);
                if (line == last_reason->line) return;
                last_reason->line = line;
                std::fprintf(stderr, "%s\n", line.c_str());
            });
    };
    devices.start_finder = [] { return media::FinderThread::start(media::standard_code_finder()); };
    devices.now = [] { return std::chrono::steady_clock::now(); };
    return devices;
}

}  // namespace glint::desktop
