#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace glint::desktop {

// Digits and capitals without I, L and O, which are easily misread.
inline constexpr std::string_view device_name_alphabet = "0123456789ABCDEFGHJKMNPQRSTUVWXYZ";

// The platform's short name in device names ("Linux-Glint-7QX").
inline constexpr std::string_view platform_short_name = "Linux";

// "{platform}-Glint-{three characters}", the characters drawn uniformly from
// the alphabet with `uniform_below(n)`, which returns a value in [0, n).
std::string default_device_name(std::string_view platform,
                                const std::function<std::uint32_t(std::uint32_t)>& uniform_below);

// The same with the system's random source.
std::string default_device_name();

}  // namespace glint::desktop
