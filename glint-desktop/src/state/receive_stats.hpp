#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace glint::desktop {

using ReceiveClock = std::chrono::steady_clock;

inline constexpr const char* kHintNoCode = "No code read yet. Move closer and hold still.";
inline constexpr const char* kHintCodesSeen = "Codes seen. Hold still so they can be read.";
inline constexpr const char* kHintPointCloser = "Point closer. Fill the frame.";

// The receive's counters over one-second intervals, turned into the rates and
// the hint the Receive screen shows.
class ReceiveStats {
public:
    // Zeroes everything and starts an interval at `now`.
    void restart(ReceiveClock::time_point now);

    void count_camera_frame() { ++camera_frames_; }
    void count_processed_frame(std::uint64_t codes) {
        ++processed_frames_;
        codes_ += codes;
    }

    // Once at least a second has passed since the interval began: publishes
    // the rates and the hint and starts the next interval.
    void tick(ReceiveClock::time_point now, std::uint64_t receiver_bytes, std::uint64_t accepted);

    float camera_fps() const { return camera_fps_; }
    float processed_fps() const { return processed_fps_; }
    std::uint64_t codes_in_interval() const { return codes_in_interval_; }
    double kb_per_second() const { return kb_per_second_; }
    const std::string& hint() const { return hint_; }

private:
    ReceiveClock::time_point interval_start_{};
    std::uint32_t camera_frames_ = 0;
    std::uint32_t processed_frames_ = 0;
    std::uint64_t codes_ = 0;
    std::uint64_t bytes_at_interval_ = 0;

    float camera_fps_ = 0.0f;
    float processed_fps_ = 0.0f;
    std::uint64_t codes_in_interval_ = 0;
    double kb_per_second_ = 0.0;
    std::string hint_;
};

}  // namespace glint::desktop
