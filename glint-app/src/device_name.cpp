/*
 * Builds a device name from a platform word and three characters drawn from kDeviceNameAlphabet,
 * judges whether a name can be used, and picks the name saved in settings.json or else a freshly
 * made default.
 */
#include "glint/app/device_name.hpp"

#include <random>

#include <fmt/format.h>

#include "glint/app/settings.hpp"
#include "glint/base/utf8_text.hpp"

namespace glint::app {

std::string default_device_name(std::string_view platform,
                                const std::function<std::uint32_t(std::uint32_t)>& uniform_below) {
    const auto size = static_cast<std::uint32_t>(kDeviceNameAlphabet.size());
    std::string suffix;
    // Each draw asks for a value below the alphabet size, and the extra modulo keeps the index in
    // range even if the given source returns more; draws 0, 1, 2 give the platform, "-Glint-" and
    // the alphabet's first three characters.
    for (int i = 0; i < 3; ++i) suffix += kDeviceNameAlphabet[uniform_below(size) % size];
    return fmt::format("{}-Glint-{}", platform, suffix);
}

std::string default_device_name() {
    std::random_device source;
    return default_device_name(kPlatformShortName, [&](std::uint32_t n) {
        // uniform_int_distribution bounds are inclusive, hence n - 1 for a value below n.
        return std::uniform_int_distribution<std::uint32_t>(0, n - 1)(source);
    });
}

bool is_usable_device_name(std::string_view name) {
    return !utf8::trim(name).empty() && name.find('|') == std::string_view::npos;
}

std::string saved_device_name(const std::filesystem::path& config_dir,
                              const std::function<std::string()>& make_default) {
    const auto settings = read_settings_file(config_dir);
    // A missing, invalid or unusable saved name falls back to make_default, and nothing is written
    // here.
    if (settings && is_usable_device_name(settings->device_name)) return settings->device_name;
    return make_default();
}

}  // namespace glint::app
