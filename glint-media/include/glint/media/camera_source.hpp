#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "glint/base/core_error.hpp"
#include "glint/qr/camera_frame.hpp"

namespace glint::media {

// One source of camera frames, read by the camera thread: a V4L2 camera, a
// region of the X11 screen, or a video file or folder of pictures.
class CameraSource {
public:
    virtual ~CameraSource() = default;
    // The next grey frame; nothing when no frame could be taken this time (the
    // caller waits a moment and asks again); an error when the source is gone.
    virtual Result<std::optional<qr::CameraFrame>> next_frame() = 0;
};

// A rectangle of the screen, in pixels.
struct ScreenRegion {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const ScreenRegion&, const ScreenRegion&) = default;
};

// Which source the GLINTPOST_CAMERA variable names: unset or a device path
// ("/dev/video0") for a camera, "screen:X,Y,W,H" for a region of the screen,
// "file:PATH" for a video file or a folder of pictures.
struct CameraChoice {
    enum class Kind : std::uint8_t { Device, Screen, File };
    Kind kind = Kind::Device;
    std::filesystem::path path;  // Device and File
    ScreenRegion region;  // Screen
    friend bool operator==(const CameraChoice&, const CameraChoice&) = default;
};

inline constexpr std::string_view kDefaultCameraDevice = "/dev/video0";

// Reads the variable's value (null when unset).
Result<CameraChoice> parse_camera_choice(const char* value);

// Opens the chosen source; the error is the text written after "camera: ".
Result<std::unique_ptr<CameraSource>> open_camera_source(const CameraChoice& choice);

}  // namespace glint::media
