#pragma once

namespace glint::media {

// Camera frames (2 MB of luma, 8 MB of preview pixels at 1080p) are made on
// the camera thread thirty times a second and freed on others. Left to the
// allocator's defaults, each is a fresh mapping, and unmapping it on the
// window thread waits on the other threads' page faults: frames of several
// milliseconds with next to no work in them. Call once at start, before any
// thread, in a program that runs the receive loop: buffers up to 32 MiB then
// come from the heap and freed ones are reused instead of unmapped.
void keep_frame_buffers_in_heap();

}  // namespace glint::media
