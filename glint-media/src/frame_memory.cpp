#include "glint/media/frame_memory.hpp"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace glint::media {

void keep_frame_buffers_in_heap() {
#if defined(__GLIBC__)
    // Larger blocks (whole packs) are still mapped on their own.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    // Keep up to 128 MiB of freed heap rather than handing it back at once,
    // and grow the heap in 16 MiB steps: a frame's buffer is needed again
    // within 33 ms.
    mallopt(M_TRIM_THRESHOLD, 128 << 20);
    mallopt(M_TOP_PAD, 16 << 20);
#endif
}

}  // namespace glint::media

namespace glint::media {

Bytes SpareBuffers::take(std::size_t size) {
    Bytes taken;
    {
        std::lock_guard lock(mutex_);
        auto best = spares_.end();
        for (auto it = spares_.begin(); it != spares_.end(); ++it) {
            if (it->capacity() >= size && (best == spares_.end() || it->capacity() < best->capacity())) best = it;
        }
        if (best != spares_.end()) {
            taken = std::move(*best);
            spares_.erase(best);
        }
    }
    // Within the capacity, so no allocation; only growth past the old size
    // is written (zeros), which a steady camera never needs.
    taken.resize(size);
    return taken;
}

void SpareBuffers::give_back(Bytes buffer) {
    if (buffer.capacity() == 0) return;
    Bytes dropped;
    {
        std::lock_guard lock(mutex_);
        spares_.push_back(std::move(buffer));
        if (spares_.size() <= most_kept_) return;
        auto smallest = spares_.begin();
        for (auto it = spares_.begin(); it != spares_.end(); ++it) {
            if (it->capacity() < smallest->capacity()) smallest = it;
        }
        dropped = std::move(*smallest);
        spares_.erase(smallest);
    }
    // `dropped` is freed here, outside the lock.
}

std::size_t SpareBuffers::kept() const {
    std::lock_guard lock(mutex_);
    return spares_.size();
}

}  // namespace glint::media
