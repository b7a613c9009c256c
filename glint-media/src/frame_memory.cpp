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
