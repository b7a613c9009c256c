/*
 * Runs the on-screen code animation of a send. The constructor starts a named thread that builds
 * the LightSender and leaves it in a mutex-guarded Making slot shared with the display. advance is
 * called once per frame: it takes the sender from that slot, hands it to a FramePrefetcher, then
 * steps through frames. Each frame is held for a number of display refreshes worked out from the
 * refresh rate and an effective frame rate, which drops when drawn modules are small.
 * progress_line and rate_line turn the frame count and the time since the first frame into status
 * text.
 */
#include "state/code_display.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>

#include <fmt/format.h>

#include "glint/base/thread.hpp"
#include "glint/codes/frame_image.hpp"
#include "glint/codes/light_packet.hpp"
#include "glint/codes/light_sender.hpp"
#include "glint/codes/transfer_rate.hpp"
#include "glint/qr/qr_code.hpp"
#include "state/jobs.hpp"
#include "state/status_line.hpp"
#include "state/text_format.hpp"

namespace glint::desktop {

namespace {

// Clamped to 1 ms, so rates never divide by zero when the two times are equal.
double seconds_between(CodeDisplay::Clock::time_point from, CodeDisplay::Clock::time_point to) {
    return std::max(0.001, std::chrono::duration<double>(to - from).count());
}

}  // namespace

// The sender being made on its own thread; the thread leaves its result
// here and the window takes it. A display closed meanwhile just drops its
// share.
struct CodeDisplay::Making {
    std::mutex mutex;
    // Empty until the thread finishes; then it holds either the sender or its error.
    std::optional<Result<codes::LightSender>> sender;
};

CodeDisplay::CodeDisplay(std::shared_ptr<const Bytes> payload, const codes::LightParams& params,
                         std::uint32_t refresh_rate, Clock::time_point now)
    : params_(params), making_(std::make_shared<Making>()), start_(now), refresh_rate_(refresh_rate) {
    // The fps floor is 4 until a drawn width is known.
    effective_fps_ = std::max<double>(params_.fps, 4);
    update_repeat();
    // The lambda owns a share of the slot, so the slot outlives a display destroyed before the
    // thread ends.
    spawn_named_thread("glint-codes", [making = making_, payload = std::move(payload), params]() {
        auto sender = codes::LightSender::create(*payload, params, codes::kScreenHeaderInterval);
        const std::scoped_lock lock(making->mutex);
        making->sender = std::move(sender);
    });
}

CodeDisplay::~CodeDisplay() = default;

void CodeDisplay::update_repeat() { repeat_ = refreshes_per_frame(refresh_rate_, effective_fps_); }

void CodeDisplay::set_refresh_rate(std::uint32_t rate) {
    refresh_rate_ = rate;
    update_repeat();
}

void CodeDisplay::adapt_to_drawn_width(double physical_width) {
    const double module_pixels =
        physical_width / (qr::modules_across_with_quiet_zone(params_.version) * std::max<int>(params_.columns, 1));
    effective_fps_ = effective_frame_rate(module_pixels, params_.fps);
    update_repeat();
}

std::optional<std::string> CodeDisplay::advance(Clock::time_point now, bool previous_shown) {
    // First phase: swap moves the result out under the lock and leaves the slot empty.
    if (!prefetcher_) {
        std::optional<Result<codes::LightSender>> made;
        {
            const std::scoped_lock lock(making_->mutex);
            made.swap(making_->sender);
        }
        if (!made) return std::nullopt;
        if (!*made) return error_text(made->error());
        const codes::LightSender& sender = **made;
        // Kept at least 1, so the percent division in progress_line never divides by zero.
        first_pass_frames_ = std::max<std::uint64_t>(1, sender.first_pass_frames());
        source_packets_ = sender.source_packet_count();
        symbol_size_ = sender.symbol_size();
        prefetcher_ = std::make_unique<codes::FramePrefetcher>(std::move(**made), 0, codes::kScreenPixelsPerModule);
        making_.reset();
        // Rates are counted from the first frame, not from construction.
        start_ = now;  // the send starts with its first frame
    }
    if (!has_image_) {
        // Frame 0 is the first thing shown; wait for it only while nothing is on screen.
        auto first = prefetcher_->try_take(0);
        if (!first) return std::nullopt;
        if (first->error) return error_text(*first->error);
        new_image_ = std::move(first->image);
        has_image_ = true;
        refreshes_ = 0;
        frame_repeat_ = repeat_;
        return std::nullopt;
    }
    // Only refreshes that actually showed the previous frame count. At 60 Hz and 12 fps, repeat is
    // 5, so the frame changes after 5 shown refreshes.
    if (previous_shown) ++refreshes_;
    if (refreshes_ < frame_repeat_) return std::nullopt;
    auto next = prefetcher_->try_take(frame_index_ + 1);
    if (!next) return std::nullopt;  // not made yet: this frame stays one refresh longer
    refreshes_ = 0;
    // The repeat is fixed when a frame starts, so a changed repeat_ applies from the next frame
    // on.
    frame_repeat_ = repeat_;
    ++frame_index_;
    // The counters have already moved on when the error is returned.
    if (next->error) return error_text(*next->error);
    new_image_ = std::move(next->image);
    return std::nullopt;
}

// Each image is handed out once; later calls return nullopt until a new frame arrives.
std::optional<RgbaImage> CodeDisplay::take_new_image() { return std::exchange(new_image_, std::nullopt); }

std::string CodeDisplay::progress_line(Clock::time_point now) const {
    // Nothing comes back from the receiver: the user watches the other screen.
    if (first_pass_done()) return "Every code has been shown. Keep them up until the other device has it all.";
    // For example, frame 30 of 120 gives 25%.
    const std::uint64_t percent = frame_index_ * 100 / first_pass_frames_;
    const double remaining = static_cast<double>(first_pass_frames_ - std::min(frame_index_, first_pass_frames_));
    const double rate = static_cast<double>(frame_index_) / seconds_between(start_, now);
    // The rate is floored at 0.1 frames per second, so each remaining frame counts at most 10 s.
    return fmt::format("First pass {}%, {} left", percent, format_duration(remaining / std::max(rate, 0.1)));
}

std::string CodeDisplay::rate_line(Clock::time_point now, bool details) const {
    const std::uint32_t per_frame = params_.codes_per_frame();
    double kb_per_second = 0;
    if (source_packets_ > 0) {
        // KB/s is frames × codes per frame × (symbol size + packet overhead) / seconds / 1024. It
        // stays 0 until the sender's packet count is known.
        kb_per_second = static_cast<double>(frame_index_) * per_frame *
                        static_cast<double>(symbol_size_ + codes::kSymbolPacketOverhead) /
                        seconds_between(start_, now) / 1024.0;
    }
    const auto rounded = static_cast<std::uint64_t>(std::llround(kb_per_second));
    if (!details) return fmt::format("{} code{} at a time  ·  {} KB/s", per_frame, per_frame == 1 ? "" : "s", rounded);
    return fmt::format("{} code{} per frame · v{} · {} KB/s on screen", per_frame, per_frame == 1 ? "" : "s",
                       params_.version, rounded);
}

double effective_frame_rate(double module_pixels, std::uint16_t fps) {
    // Below 3.5 pixels per module the rate is 5 fps, below 5 pixels it is 7, and otherwise the
    // configured fps with a floor of 4.
    if (module_pixels < 3.5) return 5;
    if (module_pixels < 5) return 7;
    return std::max<double>(fps, 4);
}

std::uint32_t refreshes_per_frame(std::uint32_t refresh_rate, double frames_per_second) {
    // At 60 Hz and 7 fps this is ceil(8.57), which is 9 refreshes. A refresh rate of 0 still gives
    // 1.
    const double repeat = std::ceil(refresh_rate / std::max(frames_per_second, 1.0));
    return static_cast<std::uint32_t>(std::max(1.0, repeat));
}

}  // namespace glint::desktop
