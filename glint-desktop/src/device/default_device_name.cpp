/*
 * Makes device names of the form "Linux-Glint-7QX" from a platform name and three alphabet
 * characters. The random choice is passed in as a function, and the no-argument form draws from
 * std::random_device.
 */
#include "device/default_device_name.hpp"

#include <random>

#include <fmt/format.h>

namespace glint::desktop {

std::string default_device_name(std::string_view platform,
                                const std::function<std::uint32_t(std::uint32_t)>& uniform_below) {
    const auto size = static_cast<std::uint32_t>(device_name_alphabet.size());
    std::string suffix;
    // The % size keeps the index inside the alphabet even if uniform_below returns n or more.
    for (int i = 0; i < 3; ++i) suffix += device_name_alphabet[uniform_below(size) % size];
    return fmt::format("{}-Glint-{}", platform, suffix);
}

std::string default_device_name() {
    std::random_device source;
    return default_device_name(platform_short_name, [&](std::uint32_t n) {
        // The upper bound is n - 1 because uniform_int_distribution's range is inclusive. For the
        // 33-character alphabet this draws 0 to 32.
        return std::uniform_int_distribution<std::uint32_t>(0, n - 1)(source);
    });
}

}  // namespace glint::desktop
