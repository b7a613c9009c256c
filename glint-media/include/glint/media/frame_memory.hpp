#pragma once

#include <cstddef>
#include <mutex>
#include <vector>

#include "glint/base/bytes.hpp"

namespace glint::media {

// Camera frames (2 MB of luma, 8 MB of preview pixels at 1080p) are made on
// the camera thread thirty times a second and freed on others. Left to the
// allocator's defaults, each is a fresh mapping, and unmapping it on the
// window thread waits on the other threads' page faults: frames of several
// milliseconds with next to no work in them. Call once at start, before any
// thread, in a program that runs the receive loop: buffers up to 32 MiB then
// come from the heap and freed ones are reused instead of unmapped.
void keep_frame_buffers_in_heap();

// Buffers kept when a camera runs: two shots waiting, one on screen, one
// being searched, and one of each kind being filled.
inline constexpr std::size_t kSpareFrameBuffers = 8;

// Frame buffers going round: the camera thread fills them, the window and
// the finder hand them back when done with them, and the camera thread
// fills them again. So the same few buffers serve a whole receive, already
// mapped, and no thread frees what another allocated. Thread-safe.
class SpareBuffers {
public:
    explicit SpareBuffers(std::size_t most_kept = kSpareFrameBuffers) : most_kept_(most_kept) {}

    // A buffer of `size` bytes whose contents are left as they were: the
    // smallest spare that holds them, else a new one.
    Bytes take(std::size_t size);
    // Keeps a used buffer for a later take; one past the limit is freed
    // here, the smallest kept first.
    void give_back(Bytes buffer);
    std::size_t kept() const;

private:
    mutable std::mutex mutex_;
    std::vector<Bytes> spares_;
    std::size_t most_kept_;
};

}  // namespace glint::media
