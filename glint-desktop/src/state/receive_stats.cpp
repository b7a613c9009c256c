/*
 * Turns the frame and code counts ReceiveStats gathers into once-a-second rates and a hint for the
 * Receive screen. restart() clears everything and opens an interval, the count calls add to it,
 * and tick(), called on every poll, publishes the figures and starts a new interval once a second
 * has passed.
 */
#include "state/receive_stats.hpp"

#include <algorithm>

namespace glint::desktop {

namespace {
constexpr double kSlowestGoodFinderRate = 8.0;
}

void ReceiveStats::restart(ReceiveClock::time_point now) {
    *this = ReceiveStats{};
    interval_start_ = now;
}

void ReceiveStats::tick(ReceiveClock::time_point now, std::uint64_t receiver_bytes, std::uint64_t accepted) {
    const double elapsed = std::chrono::duration<double>(now - interval_start_).count();
    if (elapsed < 1.0) return;
    const double seconds = std::max(elapsed, 0.001);
    processed_fps_ = static_cast<float>(processed_frames_ / seconds);
    camera_fps_ = static_cast<float>(camera_frames_ / seconds);
    codes_in_interval_ = codes_;
    // A byte count lower than the last one gives zero new bytes rather than wrapping the unsigned
    // subtraction.
    const std::uint64_t new_bytes = receiver_bytes >= bytes_at_interval_ ? receiver_bytes - bytes_at_interval_ : 0;
    kb_per_second_ = static_cast<double>(new_bytes) / seconds / 1024.0;
    bytes_at_interval_ = receiver_bytes;

    // `accepted` is the running total, not this interval's. For example, 3 codes seen and none
    // accepted gives "Codes seen"; some accepted at 6 processed frames per second gives "Point
    // closer".
    if (codes_ == 0 && accepted == 0) {
        hint_ = kHintNoCode;
    } else if (accepted == 0) {
        hint_ = kHintCodesSeen;
    } else if (processed_fps_ < kSlowestGoodFinderRate) {
        hint_ = kHintPointCloser;
    } else {
        hint_.clear();
    }
    camera_frames_ = 0;
    processed_frames_ = 0;
    codes_ = 0;
    interval_start_ = now;
}

}  // namespace glint::desktop
