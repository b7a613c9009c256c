#include "state/receive_devices.hpp"

#include <string>

#include "glint/media/camera_source.hpp"

namespace glint::desktop {

ReceiveDevices standard_receive_devices(const char* camera_variable) {
    ReceiveDevices devices;
    const auto choice = media::parse_camera_choice(camera_variable);
    devices.open_camera = [choice]() -> std::unique_ptr<media::FrameFeed> {
        // The choice is opened (and a wrong one reported) on the camera thread.
        return media::start_camera([choice]() -> Result<std::unique_ptr<media::CameraSource>> {
            if (!choice) return fail(choice.error());
            return media::open_camera_source(*choice);
        });
    };
    devices.start_finder = [] { return media::FinderThread::start(media::standard_code_finder()); };
    devices.now = [] { return std::chrono::steady_clock::now(); };
    return devices;
}

}  // namespace glint::desktop
