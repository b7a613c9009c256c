#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "glint/base/bytes.hpp"
#include "glint/base/rgba_image.hpp"
#include "glint/codes/frame_prefetcher.hpp"
#include "glint/codes/light_params.hpp"

namespace glint::desktop {

// The codes on screen: the light sender behind them, made on its own
// thread so that a large payload does not stop the window, the frames it
// makes ahead, and the pacing that shows each frame for a whole number of
// display refreshes.
class CodeDisplay {
public:
    using Clock = std::chrono::steady_clock;

    // Starts making the sender for `payload` (header interval 8); the maker
    // thread shares the bytes rather than copying them.
    CodeDisplay(std::shared_ptr<const Bytes> payload, const codes::LightParams& params, std::uint32_t refresh_rate,
                Clock::time_point now);
    ~CodeDisplay();
    CodeDisplay(const CodeDisplay&) = delete;
    CodeDisplay& operator=(const CodeDisplay&) = delete;

    // One display refresh: takes the sender once it is made, then counts the
    // refresh and moves to the next frame after `repeat` of them, if that
    // frame is ready. A refresh whose previous frame never reached the screen
    // (`previous_shown` false) is not counted, so each code frame is seen for
    // `repeat` refreshes. Returns an error text when making the sender or the
    // codes failed (the old image stays).
    std::optional<std::string> advance(Clock::time_point now, bool previous_shown = true);
    // A new refresh rate measurement.
    void set_refresh_rate(std::uint32_t rate);
    // The drawn width of the image in physical pixels: small codes are shown longer.
    void adapt_to_drawn_width(double physical_width);

    // The frame image not yet handed to the window, once.
    std::optional<RgbaImage> take_new_image();
    bool has_image() const { return has_image_; }
    bool sender_ready() const { return prefetcher_ != nullptr; }

    const codes::LightParams& params() const { return params_; }
    std::uint64_t frame_index() const { return frame_index_; }
    std::uint64_t first_pass_frames() const { return first_pass_frames_; }
    bool first_pass_done() const { return sender_ready() && frame_index_ >= first_pass_frames_; }
    std::uint32_t repeat() const { return repeat_; }
    // The refreshes the frame on screen stays: the repeat when it was shown.
    // A new measurement of the refresh rate applies from the next frame on.
    std::uint32_t frame_repeat() const { return frame_repeat_; }
    std::uint32_t refreshes_shown() const { return refreshes_; }

    // The first text line: progress of the first pass and the time left, or
    // the extra-codes line after it.
    std::string progress_line(Clock::time_point now) const;
    // The second text line: codes at a time and the rate on screen; with
    // `details`, also the QR version.
    std::string rate_line(Clock::time_point now, bool details) const;

private:
    struct Making;

    void take_sender();
    void update_repeat();

    codes::LightParams params_;
    std::shared_ptr<Making> making_;
    std::unique_ptr<codes::FramePrefetcher> prefetcher_;
    std::optional<RgbaImage> new_image_;
    bool has_image_ = false;
    Clock::time_point start_;
    std::uint64_t frame_index_ = 0;
    std::uint64_t first_pass_frames_ = 1;
    std::uint64_t source_packets_ = 0;
    std::uint32_t symbol_size_ = 0;
    std::uint32_t refresh_rate_ = 60;
    double effective_fps_ = 0;
    std::uint32_t repeat_ = 1;
    std::uint32_t frame_repeat_ = 1;
    std::uint32_t refreshes_ = 0;
};

// Frames per second shown when each module is drawn `module_pixels` wide:
// 5 below 3.5 pixels, 7 below 5, otherwise the parameters' rate, at least 4.
double effective_frame_rate(double module_pixels, std::uint16_t fps);

// Refreshes per frame: ceil(refresh rate / frame rate), at least 1.
std::uint32_t refreshes_per_frame(std::uint32_t refresh_rate, double frames_per_second);

}  // namespace glint::desktop
