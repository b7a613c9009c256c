#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "glint/base/bytes.hpp"
#include "glint/base/core_error.hpp"
#include "glint/media/camera_pixels.hpp"
#include "glint/media/camera_source.hpp"

namespace glint::media {

// One way a camera can deliver frames.
struct FormatOffer {
    PixelFormat format = PixelFormat::Mjpeg;
    int width = 0;
    int height = 0;
    double fps = 0.0;
    friend bool operator==(const FormatOffer&, const FormatOffer&) = default;
};

// A filled capture buffer, valid until it is given back.
struct CaptureBuffer {
    ByteView bytes;
    std::size_t stride = 0;  // bytes per row of the first plane (0: packed)
};

// What the camera thread asks of a Video4Linux2 device; the real one speaks
// ioctl and memory-maps its buffers, tests use a fake.
class V4l2Device {
public:
    virtual ~V4l2Device() = default;
    // Every format, size and rate the device offers in a layout we decode.
    virtual std::vector<FormatOffer> offers() = 0;
    // Asks for a format; returns what the device took (it may adjust the size).
    virtual Result<FormatOffer> set_format(const FormatOffer& wanted) = 0;
    virtual Result<void> start_streaming() = 0;
    // The next filled buffer; nothing when none came within a short wait; an
    // error when the device is gone.
    virtual Result<std::optional<CaptureBuffer>> next_buffer() = 0;
    // Gives the last buffer back to the device.
    virtual void give_back() = 0;
};

// The format to ask for: 1920 × 1080 MJPEG at 30 frames per second when
// offered, else the size closest to 1920 × 1080 at its highest rate (MJPEG,
// then YUYV, NV12, RGB, BGR when several layouts offer it). Nothing when
// there is no offer.
std::optional<FormatOffer> choose_format(std::span<const FormatOffer> offers);

// A camera over a device: negotiates the format, streams, and turns each
// buffer into a grey frame (buffers that do not decode are dropped).
class V4l2Camera : public CameraSource {
public:
    static Result<std::unique_ptr<V4l2Camera>> open(std::unique_ptr<V4l2Device> device);
    Result<std::optional<qr::CameraFrame>> next_frame() override;
    const FormatOffer& format() const { return format_; }

private:
    V4l2Camera(std::unique_ptr<V4l2Device> device, FormatOffer format) : device_(std::move(device)), format_(format) {}
    std::unique_ptr<V4l2Device> device_;
    FormatOffer format_;
};

// The device at `path` (open, queried, not yet streaming).
Result<std::unique_ptr<V4l2Device>> open_v4l2_device(const std::filesystem::path& path);

// The camera at `path`, negotiated and streaming.
Result<std::unique_ptr<CameraSource>> open_v4l2_camera(const std::filesystem::path& path);

}  // namespace glint::media
