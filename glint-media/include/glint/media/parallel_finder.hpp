#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "glint/base/bytes.hpp"
#include "glint/base/channel.hpp"
#include "glint/qr/camera_frame.hpp"

namespace glint::media {

// Searches frames for codes on worker threads and hands the results back in
// the order the frames were submitted.
class ParallelFinder {
public:
    // With no workers (or when threads cannot be started) each frame is
    // searched at once, on the submitting thread.
    explicit ParallelFinder(unsigned workers);
    ~ParallelFinder();
    ParallelFinder(const ParallelFinder&) = delete;
    ParallelFinder& operator=(const ParallelFinder&) = delete;

    void submit(qr::CameraFrame frame, int columns, int rows);
    // Frames submitted whose result has not been taken yet.
    std::size_t in_flight() const;
    // The payloads of the oldest frame not yet taken; waits for its search.
    // Only valid while in_flight() > 0.
    std::vector<Bytes> next_result();

private:
    struct Job {
        std::uint64_t index;
        qr::CameraFrame frame;
        int columns;
        int rows;
    };

    void work();

    ChannelQueue<Job> jobs_;
    mutable std::mutex mutex_;  // guards the results and the two counters
    std::condition_variable result_ready_;
    std::map<std::uint64_t, std::vector<Bytes>> results_;
    std::uint64_t next_index_ = 0;
    std::uint64_t next_to_return_ = 0;
    std::vector<std::thread> workers_;
};

}  // namespace glint::media
