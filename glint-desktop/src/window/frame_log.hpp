#pragma once

#include <cstdint>

namespace glint::desktop {

// An opt-in record of the presented frames for measuring the pacing of the
// codes: with GLINTPOST_FRAME_LOG set to a file name, the window writes one
// line per presented frame:
//   <present time, ms since start> <build ms> <code frame shown or -1> <repeat> <frame change ms or ->
// where "build ms" is the window thread's time from the start of the frame
// to its draw data, and "frame change ms" the time the Codes screen took to
// hand a new frame to the GPU on that frame. A frame the swap chain did not
// take is written with "dropped" in place of the frame change; its change, if
// any, is written with the next presented frame. Touched only on the window
// thread.
namespace frame_log {

bool enabled();
// The Codes screen: the code frame on screen from this frame on, the
// refreshes each frame should stay, and what changing to it cost.
void note_code_frame(std::uint64_t index, std::uint32_t repeat);
void note_frame_change(double milliseconds);
// The window: a frame begins; its draw data is ready; it was presented, or
// it never reached the screen.
void frame_begun();
void frame_built();
void frame_presented();
void frame_dropped();

}  // namespace frame_log

}  // namespace glint::desktop
