#pragma once

#include <cstdint>

#include "glint/codes/light_header.hpp"

namespace glint::codes {

// Frames a sender of the transfer `header` describes shows, one header slot
// every `header_interval` frames, before every source packet has been shown
// once: what its LightSender reports as first_pass_frames(). A receiver uses
// it to say which frames would be new.
std::uint64_t first_pass_frames_of(const LightHeader& header, std::uint32_t header_interval);

}  // namespace glint::codes
