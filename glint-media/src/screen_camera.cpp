/*
 * Captures a rectangle of the X root window through the shared-memory extension and turns it into
 * grey frames, at most 30 per second. open connects to the display, clips the region to the screen
 * and backs an XImage with a System V segment that the server writes into. next_frame paces
 * itself, grabs, and converts each 32-bit pixel to luma using channel shifts read from the image's
 * masks. A process-wide error handler drops errors from grabbing connections, so a failed grab
 * yields an empty frame instead of ending the process.
 */
#include "glint/media/screen_camera.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>

#include <fmt/format.h>

#include "glint/media/camera_pixels.hpp"

namespace glint::media {
namespace {

// 33,333 microseconds between grabs; the integer division drops the third of a microsecond.
constexpr auto kFrameInterval = std::chrono::microseconds(1'000'000 / 30);

// The lowest set bit's position and the width of a colour mask.
int shift_of(unsigned long mask) {
    // Counts trailing zero bits: a mask of 0xff0000 gives 16, and a zero mask gives 0.
    int shift = 0;
    while (mask != 0 && (mask & 1) == 0) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

// Xlib's default error handler ends the process. A failed grab (the screen
// shrank under the region) must not: errors on the grabbing connections are
// ignored, all others go to the handler that was there before.
std::mutex grab_displays_mutex;
// Connections whose errors on_x_error drops; every access holds grab_displays_mutex.
std::set<Display*> grab_displays;
XErrorHandler previous_handler = nullptr;

int on_x_error(Display* display, XErrorEvent* event) {
    {
        std::lock_guard lock(grab_displays_mutex);
        if (grab_displays.contains(display)) return 0;
    }
    return previous_handler ? previous_handler(display, event) : 0;
}

void watch_errors_of(Display* display) {
    std::lock_guard lock(grab_displays_mutex);
    grab_displays.insert(display);
    static std::once_flag installed;
    // The handler is installed once per process, and previous_handler keeps the one it replaced.
    std::call_once(installed, [] { previous_handler = XSetErrorHandler(on_x_error); });
}

void forget_errors_of(Display* display) {
    std::lock_guard lock(grab_displays_mutex);
    grab_displays.erase(display);
}

class ScreenCamera : public CameraSource {
public:
    // Each step is guarded, so after an open that failed partway only what was made is released; a
    // shmaddr of -1 is the value shmat returns on failure.
    ~ScreenCamera() override {
        if (attached_) XShmDetach(display_, &segment_);
        if (image_) XDestroyImage(image_);
        if (segment_.shmaddr && segment_.shmaddr != reinterpret_cast<char*>(-1)) shmdt(segment_.shmaddr);
        if (display_) {
            XCloseDisplay(display_);
            // The display leaves the set only after it is closed, so errors raised while closing
            // are still dropped.
            forget_errors_of(display_);
        }
    }

    Result<void> open(const ScreenRegion& wanted) {
        display_ = XOpenDisplay(nullptr);
        if (!display_) return fail(CoreError::media("cannot open the X display", ErrorCategory::Unsupported));
        watch_errors_of(display_);
        if (!XShmQueryExtension(display_))
            return fail(CoreError::media("the X server has no shared memory extension", ErrorCategory::Unsupported));
        const int screen = DefaultScreen(display_);
        root_ = RootWindow(display_, screen);
        const int screen_width = DisplayWidth(display_, screen);
        const int screen_height = DisplayHeight(display_, screen);
        // Only the origin is checked here; the size is clipped below, so a 400-wide region at x
        // 1800 on a 1920-wide screen becomes 120 wide.
        if (wanted.x >= screen_width || wanted.y >= screen_height) {
            return fail(
                CoreError::media(fmt::format("the region lies outside the {}x{} screen", screen_width, screen_height),
                                 ErrorCategory::Refused));
        }
        region_ = wanted;
        region_.width = std::min(wanted.width, screen_width - wanted.x);
        region_.height = std::min(wanted.height, screen_height - wanted.y);

        Visual* visual = DefaultVisual(display_, screen);
        image_ =
            XShmCreateImage(display_, visual, static_cast<unsigned>(DefaultDepth(display_, screen)), ZPixmap, nullptr,
                            &segment_, static_cast<unsigned>(region_.width), static_cast<unsigned>(region_.height));
        // next_frame reads every pixel as a 32-bit word, so other pixel sizes are refused.
        if (!image_ || image_->bits_per_pixel != 32)
            return fail(CoreError::media("the screen is not a 24-bit colour screen", ErrorCategory::Unsupported));
        const std::size_t size = static_cast<std::size_t>(image_->bytes_per_line) * image_->height;
        segment_.shmid = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
        if (segment_.shmid == -1)
            return fail(CoreError::media("cannot get shared memory for the screen grab", ErrorCategory::FileSystem));
        segment_.shmaddr = image_->data = static_cast<char*>(shmat(segment_.shmid, nullptr, 0));
        // Marked for removal at once: it goes when the last user detaches.
        shmctl(segment_.shmid, IPC_RMID, nullptr);
        // Checked after the removal mark, so a segment whose mapping failed is still removed.
        if (segment_.shmaddr == reinterpret_cast<char*>(-1))
            return fail(CoreError::media("cannot map the screen grab", ErrorCategory::FileSystem));
        segment_.readOnly = False;
        if (!XShmAttach(display_, &segment_))
            return fail(CoreError::media("the X server refused the shared memory", ErrorCategory::FileSystem));
        attached_ = true;
        // Waits for the server to handle the attach, so its errors arrive now rather than at the
        // first grab.
        XSync(display_, False);
        // These replace the 16, 8 and 0 defaults with the shifts the server's masks give.
        red_shift_ = shift_of(image_->red_mask);
        green_shift_ = shift_of(image_->green_mask);
        blue_shift_ = shift_of(image_->blue_mask);
        return {};
    }

    Result<std::optional<qr::CameraFrame>> next_frame() override {
        // Up to 30 frames per second.
        const auto now = std::chrono::steady_clock::now();
        // A late call is not made up for: the next grab is scheduled from now. An early call
        // sleeps, and the schedule keeps its spacing.
        if (now < next_grab_) std::this_thread::sleep_for(next_grab_ - now);
        next_grab_ = std::max(now, next_grab_) + kFrameInterval;

        // The X error of a failed grab is dropped by on_x_error, and the caller gets an empty
        // frame rather than an error.
        if (!XShmGetImage(display_, root_, image_, region_.x, region_.y, AllPlanes)) {
            return std::optional<qr::CameraFrame>{};
        }
        qr::CameraFrame frame;
        frame.width = region_.width;
        frame.height = region_.height;
        frame.pixels.resize(static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height));
        std::uint8_t* out = frame.pixels.data();
        for (int y = 0; y < frame.height; ++y) {
            // Rows are bytes_per_line apart, which may be more than four bytes times the width.
            const auto* row =
                reinterpret_cast<const std::uint32_t*>(image_->data + std::ptrdiff_t{y} * image_->bytes_per_line);
            for (int x = 0; x < frame.width; ++x) {
                const std::uint32_t pixel = row[x];
                *out++ = luma_of((pixel >> red_shift_) & 0xff, (pixel >> green_shift_) & 0xff,
                                 (pixel >> blue_shift_) & 0xff);
            }
        }
        return std::optional<qr::CameraFrame>(std::move(frame));
    }

private:
    Display* display_ = nullptr;
    Window root_ = 0;
    ScreenRegion region_;
    XImage* image_ = nullptr;
    XShmSegmentInfo segment_{};
    bool attached_ = false;
    int red_shift_ = 16, green_shift_ = 8, blue_shift_ = 0;
    std::chrono::steady_clock::time_point next_grab_{};
};

}  // namespace

Result<std::unique_ptr<CameraSource>> open_screen_camera(const ScreenRegion& region) {
    auto camera = std::make_unique<ScreenCamera>();
    if (auto opened = camera->open(region); !opened) return fail(opened.error());
    return std::unique_ptr<CameraSource>(std::move(camera));
}

}  // namespace glint::media
