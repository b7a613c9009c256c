/*
 * Opens a Linux V4L2 capture device, picks a format near 1920x1080 at 30 fps, and streams frames
 * as grey images from memory-mapped buffers, asking the driver for four. open_v4l2_device checks
 * that the device can capture and stream. V4l2Camera::open then lists the offers, chooses one,
 * sets it and starts streaming, in that order. Each next_frame dequeues one buffer, converts it
 * with luma_from_buffer and queues it again before returning. LinuxV4l2Device owns the file
 * descriptor and the mappings and releases both in its destructor.
 */
#include "glint/media/v4l2_camera.hpp"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <tuple>

#include <fmt/format.h>

namespace glint::media {
namespace {

constexpr int kWantedWidth = 1920;
constexpr int kWantedHeight = 1080;
constexpr double kWantedFps = 30.0;
constexpr unsigned kBufferCount = 4;
// The poll timeout of one next_buffer call: a quiet camera gives an empty result after 100 ms
// instead of holding the caller.
constexpr int kWaitMilliseconds = 100;
// Sizes listed for a device that offers a continuous range.
constexpr int kLargestListedSide = 8192;

// `wanted` brought into a range the driver reports, at most kLargestListedSide;
// a range that starts above that (or is reversed) gives its lowest usable side.
int side_in_range(int wanted, std::uint32_t low, std::uint32_t high) {
    // min(low, top) keeps clamp's lower bound from passing its upper one, which std::clamp
    // requires. Example: wanted 1920 in 640..4096 gives 1920; in 320..1280 it gives 1280; in
    // 10000..20000, top and the lower bound are both 8192, so 8192.
    const std::uint32_t top = std::min<std::uint32_t>(high, kLargestListedSide);
    return static_cast<int>(std::clamp<std::uint32_t>(wanted, std::min(low, top), top));
}

// The enum's order is the preference: a lower value wins ties in choose_format.
int layout_rank(PixelFormat format) { return static_cast<int>(format); }

// Any fourcc outside these five makes the whole format unreadable, and offers drops it.
std::optional<PixelFormat> format_of_fourcc(std::uint32_t fourcc) {
    switch (fourcc) {
        case V4L2_PIX_FMT_MJPEG: return PixelFormat::Mjpeg;
        case V4L2_PIX_FMT_YUYV: return PixelFormat::Yuyv;
        case V4L2_PIX_FMT_NV12: return PixelFormat::Nv12;
        case V4L2_PIX_FMT_RGB24: return PixelFormat::Rgb24;
        case V4L2_PIX_FMT_BGR24: return PixelFormat::Bgr24;
        default: return std::nullopt;
    }
}

std::uint32_t fourcc_of(PixelFormat format) {
    switch (format) {
        case PixelFormat::Mjpeg: return V4L2_PIX_FMT_MJPEG;
        case PixelFormat::Yuyv: return V4L2_PIX_FMT_YUYV;
        case PixelFormat::Nv12: return V4L2_PIX_FMT_NV12;
        case PixelFormat::Rgb24: return V4L2_PIX_FMT_RGB24;
        case PixelFormat::Bgr24: return V4L2_PIX_FMT_BGR24;
    }
    // Reached only for a value outside the enum's cases.
    return 0;
}

// Retries the ioctl whenever a signal interrupts it before it finishes.
int xioctl(int fd, unsigned long request, void* argument) {
    int result;
    do {
        result = ::ioctl(fd, request, argument);
    } while (result == -1 && errno == EINTR);
    return result;
}

// The device's error, as the system words it.
CoreError device_error(std::string_view what) {
    // Reads errno, so it must be built straight after the failing call, before anything else can
    // change errno.
    return CoreError::media(fmt::format("{}: {}", what, std::strerror(errno)), ErrorCategory::FileSystem);
}

// The interval is seconds per frame, so the rate is denominator over numerator: 1/30 gives 30.0. A
// zero numerator gives 0 instead of a division by zero.
double fps_of(const v4l2_fract& interval) {
    return interval.numerator == 0 ? 0.0 : static_cast<double>(interval.denominator) / interval.numerator;
}

class LinuxV4l2Device : public V4l2Device {
public:
    LinuxV4l2Device(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
    // Streaming stops before the buffers are unmapped, and the descriptor is closed last.
    ~LinuxV4l2Device() override {
        if (streaming_) {
            v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            xioctl(fd_, VIDIOC_STREAMOFF, &type);
        }
        for (const auto& [start, length] : maps_) ::munmap(start, length);
        ::close(fd_);
    }

    std::vector<FormatOffer> offers() override {
        std::vector<FormatOffer> found;
        v4l2_fmtdesc description{};
        description.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        // Enumeration ends when the driver rejects an index past its last format. Each readable
        // format gives one offer per listed size, carrying the highest rate for that size.
        for (description.index = 0; xioctl(fd_, VIDIOC_ENUM_FMT, &description) == 0; ++description.index) {
            const auto format = format_of_fourcc(description.pixelformat);
            if (!format) continue;
            for (auto [width, height] : sizes(description.pixelformat)) {
                found.push_back({*format, width, height, best_rate(description.pixelformat, width, height)});
            }
        }
        return found;
    }

    Result<FormatOffer> set_format(const FormatOffer& wanted) override {
        v4l2_format format{};
        format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        format.fmt.pix.width = static_cast<std::uint32_t>(wanted.width);
        format.fmt.pix.height = static_cast<std::uint32_t>(wanted.height);
        format.fmt.pix.pixelformat = fourcc_of(wanted.format);
        format.fmt.pix.field = V4L2_FIELD_ANY;
        // The driver may change the size or format it was asked for, and it writes what it chose
        // back into the structure.
        if (xioctl(fd_, VIDIOC_S_FMT, &format) == -1) return fail(device_error(name_));
        // The driver may have substituted a pixel format, which is checked again here.
        const auto taken = format_of_fourcc(format.fmt.pix.pixelformat);
        if (!taken)
            return fail(
                CoreError::media(fmt::format("{}: no supported pixel format", name_), ErrorCategory::Unsupported));
        // The driver's bytes per row, handed out with every buffer so that padded rows are
        // addressed correctly.
        stride_ = format.fmt.pix.bytesperline;
        v4l2_streamparm rate{};
        rate.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        // Thousandths keep fractional rates: 30 fps asks for 1000/30000 of a second, and 29.97 for
        // 1000/29970.
        rate.parm.capture.timeperframe = {1000, static_cast<std::uint32_t>(wanted.fps * 1000)};
        xioctl(fd_, VIDIOC_S_PARM, &rate);  // a camera without rate control keeps its own
        // The size and rate come from the structures after the driver's calls, so the caller sees
        // what was set, not what was wanted.
        return FormatOffer{*taken, static_cast<int>(format.fmt.pix.width), static_cast<int>(format.fmt.pix.height),
                           fps_of(rate.parm.capture.timeperframe)};
    }

    Result<void> start_streaming() override {
        v4l2_requestbuffers request{};
        // The driver may grant a different count and writes it back, and the loop below maps
        // exactly what was granted.
        request.count = kBufferCount;
        request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        request.memory = V4L2_MEMORY_MMAP;
        if (xioctl(fd_, VIDIOC_REQBUFS, &request) == -1) return fail(device_error(name_));
        if (request.count == 0)
            return fail(CoreError::media(fmt::format("{}: no capture buffers", name_), ErrorCategory::DamagedInput));
        for (std::uint32_t i = 0; i < request.count; ++i) {
            v4l2_buffer buffer{};
            buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            buffer.memory = V4L2_MEMORY_MMAP;
            buffer.index = i;
            if (xioctl(fd_, VIDIOC_QUERYBUF, &buffer) == -1) return fail(device_error(name_));
            // Mapped at the offset the driver reports; maps_ stays in buffer-index order, which
            // next_buffer relies on. Mappings made before a failure are released by the
            // destructor.
            void* start = ::mmap(nullptr, buffer.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, buffer.m.offset);
            if (start == MAP_FAILED) return fail(device_error(name_));
            maps_.emplace_back(start, buffer.length);
            // Every buffer is queued before STREAMON so that the driver has all of them to fill.
            if (xioctl(fd_, VIDIOC_QBUF, &buffer) == -1) return fail(device_error(name_));
        }
        v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (xioctl(fd_, VIDIOC_STREAMON, &type) == -1) return fail(device_error(name_));
        streaming_ = true;
        return {};
    }

    Result<std::optional<CaptureBuffer>> next_buffer() override {
        pollfd waiting{fd_, POLLIN, 0};
        // A timeout, or an interrupted poll, falls through to the empty result below.
        const int ready = ::poll(&waiting, 1, kWaitMilliseconds);
        if (ready == -1 && errno != EINTR) return fail(device_error(name_));
        if (ready <= 0) return std::optional<CaptureBuffer>{};
        if (waiting.revents & (POLLERR | POLLHUP | POLLNVAL)) {
            return fail(CoreError::media(fmt::format("{}: the camera is gone", name_), ErrorCategory::FileSystem));
        }
        // Reset on each call so that DQBUF fills in a fresh index and byte count.
        held_ = v4l2_buffer{};
        held_.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        held_.memory = V4L2_MEMORY_MMAP;
        if (xioctl(fd_, VIDIOC_DQBUF, &held_) == -1) {
            // On the non-blocking descriptor, EAGAIN means no filled buffer yet; EIO is also
            // treated as no frame this time.
            if (errno == EAGAIN || errno == EIO) return std::optional<CaptureBuffer>{};
            return fail(device_error(name_));
        }
        // Set before the index check, so give_back queues even an out-of-range buffer again.
        holding_ = true;
        if (held_.index >= maps_.size()) {
            give_back();
            return std::optional<CaptureBuffer>{};
        }
        const auto& [start, length] = maps_[held_.index];
        // The byte count is capped at the mapping's length so the view never runs past it.
        const std::size_t used = std::min<std::size_t>(held_.bytesused, length);
        // The view points into the mapped buffer and holds only until give_back queues it again.
        return CaptureBuffer{ByteView(static_cast<const std::uint8_t*>(start), used), stride_};
    }

    void give_back() override {
        // A second call, or one made with no buffer held, does nothing.
        if (!holding_) return;
        holding_ = false;
        xioctl(fd_, VIDIOC_QBUF, &held_);
    }

private:
    // Every discrete size is listed. A stepwise or continuous range gives one entry, the wanted
    // size brought into the range, and ends the enumeration.
    std::vector<std::pair<int, int>> sizes(std::uint32_t fourcc) {
        std::vector<std::pair<int, int>> found;
        v4l2_frmsizeenum size{};
        size.pixel_format = fourcc;
        for (size.index = 0; xioctl(fd_, VIDIOC_ENUM_FRAMESIZES, &size) == 0; ++size.index) {
            if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
                found.emplace_back(size.discrete.width, size.discrete.height);
                continue;
            }
            // A range: the wanted size brought into it, and its largest size.
            const auto& range = size.stepwise;
            found.emplace_back(side_in_range(kWantedWidth, range.min_width, range.max_width),
                               side_in_range(kWantedHeight, range.min_height, range.max_height));
            break;
        }
        return found;
    }

    // Discrete intervals are compared one by one. For a range, its shortest interval
    // (stepwise.min) gives the highest rate, and the loop stops. Intervals of 1/15 and 1/30 give
    // 30.
    double best_rate(std::uint32_t fourcc, int width, int height) {
        double best = 0.0;
        v4l2_frmivalenum interval{};
        interval.pixel_format = fourcc;
        interval.width = static_cast<std::uint32_t>(width);
        interval.height = static_cast<std::uint32_t>(height);
        for (interval.index = 0; xioctl(fd_, VIDIOC_ENUM_FRAMEINTERVALS, &interval) == 0; ++interval.index) {
            if (interval.type == V4L2_FRMIVAL_TYPE_DISCRETE) {
                best = std::max(best, fps_of(interval.discrete));
            } else {
                best = std::max(best, fps_of(interval.stepwise.min));
                break;
            }
        }
        return best;
    }

    int fd_;
    std::string name_;
    std::vector<std::pair<void*, std::size_t>> maps_;
    std::size_t stride_ = 0;
    bool streaming_ = false;
    bool holding_ = false;
    v4l2_buffer held_{};
};

}  // namespace

// An exact 1920x1080 MJPEG offer at 30 fps or more wins outright. Otherwise the nearest size wins:
// 1280x720 is 640 + 360 = 1000 away. Empty offers give nothing.
std::optional<FormatOffer> choose_format(std::span<const FormatOffer> offers) {
    for (const FormatOffer& offer : offers) {
        if (offer.format == PixelFormat::Mjpeg && offer.width == kWantedWidth && offer.height == kWantedHeight &&
            offer.fps >= kWantedFps) {
            // The rate asked for is held at 30, even when the offer allows more.
            return FormatOffer{offer.format, offer.width, offer.height, kWantedFps};
        }
    }
    // Closest size first, then the highest rate, then the cheapest layout.
    auto key = [](const FormatOffer& offer) {
        const int distance = std::abs(offer.width - kWantedWidth) + std::abs(offer.height - kWantedHeight);
        return std::make_tuple(distance, -offer.fps, layout_rank(offer.format));
    };
    // Rates are negated in the key so that a higher rate sorts first; among fully equal keys,
    // min_element keeps the earliest offer.
    const auto best = std::ranges::min_element(offers, {}, key);
    if (best == offers.end()) return std::nullopt;
    return *best;
}

Result<std::unique_ptr<V4l2Camera>> V4l2Camera::open(std::unique_ptr<V4l2Device> device) {
    const std::vector<FormatOffer> offers = device->offers();
    const auto wanted = choose_format(offers);
    if (!wanted)
        return fail(CoreError::media("the camera offers no format this program reads", ErrorCategory::Unsupported));
    auto taken = device->set_format(*wanted);
    if (!taken) return fail(taken.error());
    if (auto started = device->start_streaming(); !started) return fail(started.error());
    // The camera keeps the format actually taken, so conversion uses the driver's real width and
    // height.
    return std::unique_ptr<V4l2Camera>(new V4l2Camera(std::move(device), *taken));
}

Result<std::optional<qr::CameraFrame>> V4l2Camera::next_frame() {
    // A device error is passed on, and an empty buffer gives an empty frame.
    auto buffer = device_->next_buffer();
    if (!buffer) return fail(buffer.error());
    if (!*buffer) return std::optional<qr::CameraFrame>{};
    auto frame = luma_from_buffer(format_.format, (*buffer)->bytes, format_.width, format_.height, (*buffer)->stride);
    // Runs after conversion, because luma_from_buffer reads the mapped memory. It runs whether or
    // not the conversion succeeded.
    device_->give_back();
    return frame;
}

Result<std::unique_ptr<V4l2Device>> open_v4l2_device(const std::filesystem::path& path) {
    const std::string name = path.string();
    // O_NONBLOCK makes VIDIOC_DQBUF return EAGAIN instead of waiting; poll in next_buffer does the
    // waiting.
    const int fd = ::open(name.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd == -1) return fail(device_error(name));
    v4l2_capability capability{};
    if (xioctl(fd, VIDIOC_QUERYCAP, &capability) == -1) {
        // The error is built before close, so errno is still the one from the failed ioctl.
        CoreError error = device_error(name);
        ::close(fd);
        return fail(error);
    }
    // When the driver sets V4L2_CAP_DEVICE_CAPS, device_caps describes this device node, and it is
    // used in place of the capabilities field.
    const std::uint32_t caps =
        (capability.capabilities & V4L2_CAP_DEVICE_CAPS) ? capability.device_caps : capability.capabilities;
    if (!(caps & V4L2_CAP_VIDEO_CAPTURE) || !(caps & V4L2_CAP_STREAMING)) {
        ::close(fd);
        return fail(CoreError::media(fmt::format("{}: not a streaming camera", name), ErrorCategory::Unsupported));
    }
    // The descriptor now belongs to the device object, which closes it when destroyed.
    return std::make_unique<LinuxV4l2Device>(fd, name);
}

Result<std::unique_ptr<CameraSource>> open_v4l2_camera(const std::filesystem::path& path) {
    auto device = open_v4l2_device(path);
    if (!device) return fail(device.error());
    auto camera = V4l2Camera::open(std::move(*device));
    if (!camera) return fail(camera.error());
    return std::unique_ptr<CameraSource>(std::move(*camera));
}

}  // namespace glint::media
