#pragma once

#include <cstdint>

namespace glint::codes {

// The most a payload sent by codes may hold: filming takes minutes per ten
// megabytes, so larger payloads go by Wi-Fi unless the user raised the cap.
inline constexpr std::uint64_t kLightPayloadCap = std::uint64_t{32} << 20;
inline constexpr std::uint64_t kRaisedLightPayloadCap = std::uint64_t{128} << 20;

constexpr std::uint64_t light_payload_cap(bool raised) { return raised ? kRaisedLightPayloadCap : kLightPayloadCap; }

}  // namespace glint::codes
