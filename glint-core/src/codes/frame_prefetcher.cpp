/*
 * Renders QR frames ahead of the screen on one background thread. The worker and the
 * FramePrefetcher share a Shared block under one mutex: the worker makes frames from next_to_make
 * while they stay below wanted plus frames_ahead and queues them in order, and take or try_take
 * consume the asked frame and move wanted on. Asking for a frame not next in line discards the
 * queue and restarts the worker there.
 */
#include "glint/codes/frame_prefetcher.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>

#include "glint/base/thread.hpp"

namespace glint::codes {

PreparedFrame prepare_frame(const LightSender& sender, std::uint64_t frame, std::uint32_t pixels_per_module) {
    PreparedFrame prepared;
    prepared.index = frame;
    try {
        auto codes = sender.frame_codes(frame);
        if (!codes) {
            prepared.error = codes.error();
            return prepared;
        }
        prepared.codes = std::move(*codes);
        render_frame_image_into(prepared.image, prepared.codes.codes, prepared.codes.columns, prepared.codes.rows,
                                pixels_per_module);
    } catch (const std::bad_alloc&) {
        // A repair solve or the image could not get its memory.
        prepared = PreparedFrame{frame, {}, {}, CoreError::out_of_memory()};
    }
    return prepared;
}

struct FramePrefetcher::Shared {
    LightSender sender;
    std::uint32_t pixels_per_module;
    std::uint32_t frames_ahead;

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<PreparedFrame> ready;  // consecutive frames from `wanted` on
    std::uint64_t wanted = 0;  // the next frame the screen will ask for
    std::uint64_t next_to_make = 0;
    std::optional<std::uint64_t> in_flight;  // being made by the worker
    bool stopped = false;

    Shared(LightSender s, std::uint64_t first, std::uint32_t pixels, std::uint32_t ahead)
        : sender(std::move(s)),
          pixels_per_module(pixels),
          frames_ahead(std::max<std::uint32_t>(ahead, 1)),
          wanted(first),
          next_to_make(first) {}

    void work() {
        std::unique_lock lock(mutex);
        while (true) {
            // With frames_ahead 3 and wanted 10, the worker makes frames 10, 11 and 12, then
            // sleeps until wanted moves or stopped is set.
            changed.wait(lock, [&] { return stopped || next_to_make < wanted + frames_ahead; });
            if (stopped) return;
            std::uint64_t frame = next_to_make++;
            in_flight = frame;
            // The lock is released while rendering so take and try_take are not blocked by it.
            lock.unlock();
            PreparedFrame prepared = prepare_frame(sender, frame, pixels_per_module);
            lock.lock();
            in_flight.reset();
            // A restart while this frame was made leaves it out of sequence.
            bool in_sequence = frame >= wanted && (ready.empty() ? frame == wanted : ready.back().index + 1 == frame);
            if (in_sequence) ready.push_back(std::move(prepared));
            changed.notify_all();
        }
    }

    // Moves the sequence to `frame`; returns it if ready. Lock held.
    std::optional<PreparedFrame> take_locked(std::uint64_t frame) {
        while (!ready.empty() && ready.front().index < frame) ready.pop_front();
        if (!ready.empty() && ready.front().index == frame) {
            PreparedFrame prepared = std::move(ready.front());
            ready.pop_front();
            wanted = frame + 1;
            changed.notify_all();
            return prepared;
        }
        // An empty queue with the frame next to be made, or being made now, means it will arrive
        // in order, so nothing is reset.
        bool coming = ready.empty() && (frame == next_to_make || in_flight == frame);
        if (!coming) {
            // Out of sequence: start again at this frame.
            ready.clear();
            next_to_make = frame;
        }
        wanted = frame;
        changed.notify_all();
        return std::nullopt;
    }
};

FramePrefetcher::FramePrefetcher(LightSender sender, std::uint64_t first_frame, std::uint32_t pixels_per_module,
                                 std::uint32_t frames_ahead)
    : shared_(std::make_shared<Shared>(std::move(sender), first_frame, pixels_per_module, frames_ahead)) {
    // The thread keeps its own shared_ptr, so Shared outlives the FramePrefetcher until the worker
    // returns.
    spawn_named_thread("glint-prefetch", [shared = shared_] { shared->work(); });
}

// Only signals; it does not wait, and a frame being made is finished first.
FramePrefetcher::~FramePrefetcher() {
    std::lock_guard lock(shared_->mutex);
    shared_->stopped = true;
    shared_->changed.notify_all();
}

std::optional<PreparedFrame> FramePrefetcher::try_take(std::uint64_t frame) {
    std::lock_guard lock(shared_->mutex);
    return shared_->take_locked(frame);
}

PreparedFrame FramePrefetcher::take(std::uint64_t frame) {
    std::unique_lock lock(shared_->mutex);
    if (auto prepared = shared_->take_locked(frame)) return std::move(*prepared);
    // take_locked has already moved wanted to frame, so this waits until the worker queues exactly
    // that frame.
    shared_->changed.wait(lock, [&] { return !shared_->ready.empty() && shared_->ready.front().index == frame; });
    return *shared_->take_locked(frame);
}

}  // namespace glint::codes
