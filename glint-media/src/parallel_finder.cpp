/*
 * Searches frames for codes on a pool of worker threads, or inline when none could be started, and
 * hands the results back in submission order. Each frame gets a running index, and its result
 * waits in a map until next_result reaches that index.
 */
#include "glint/media/parallel_finder.hpp"

#include <system_error>

#include "glint/qr/find_codes.hpp"

namespace glint::media {

ParallelFinder::ParallelFinder(unsigned workers) {
    for (unsigned i = 0; i < workers; ++i) {
        try {
            workers_.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            // A thread that cannot be created stops the loop; the workers started so far are kept.
            break;  // fewer workers; with none, searches run inline
        }
    }
}

ParallelFinder::~ParallelFinder() {
    jobs_.close();
    for (std::thread& worker : workers_) worker.join();
}

void ParallelFinder::submit(qr::CameraFrame frame, int columns, int rows) {
    std::unique_lock lock(mutex_);
    const std::uint64_t index = next_index_++;
    if (workers_.empty()) {
        // The lock is not held during the search.
        lock.unlock();
        auto payloads = qr::find_codes(frame, columns, rows);
        lock.lock();
        results_.emplace(index, std::move(payloads));
        return;
    }
    lock.unlock();
    jobs_.push({index, std::move(frame), columns, rows});
}

std::size_t ParallelFinder::in_flight() const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(next_index_ - next_to_return_);
}

std::vector<Bytes> ParallelFinder::next_result() {
    std::unique_lock lock(mutex_);
    // Waits only for the next index, so a later frame's result that finishes first stays in the
    // map.
    result_ready_.wait(lock, [this] { return results_.contains(next_to_return_); });
    auto found = results_.extract(next_to_return_++);
    return std::move(found.mapped());
}

void ParallelFinder::work() {
    while (auto job = jobs_.pop()) {
        auto payloads = qr::find_codes(job->frame, job->columns, job->rows);
        {
            std::lock_guard lock(mutex_);
            results_.emplace(job->index, std::move(payloads));
        }
        result_ready_.notify_all();
    }
}

}  // namespace glint::media
