#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace glint::app {

// Digits and capitals without I, L and O, which are easily misread.
inline constexpr std::string_view kDeviceNameAlphabet = "0123456789ABCDEFGHJKMNPQRSTUVWXYZ";

// The platform's short name in device names ("Linux-Glint-7QX").
inline constexpr std::string_view kPlatformShortName = "Linux";

// "{platform}-Glint-{three characters}", the characters drawn uniformly from
// the alphabet with `uniform_below(n)`, which returns a value in [0, n).
std::string default_device_name(std::string_view platform,
                                const std::function<std::uint32_t(std::uint32_t)>& uniform_below);

// The same with the system's random source.
std::string default_device_name();

// Whether a name can be announced and put into a ticket: not blank, and
// without the vertical bar that separates the ticket's fields.
bool is_usable_device_name(std::string_view name);

// The device name saved in the settings of `config_dir` when the file is
// valid and the name usable, else `make_default()`. Reads only: the settings
// file is never written here.
std::string saved_device_name(const std::filesystem::path& config_dir,
                              const std::function<std::string()>& make_default);

}  // namespace glint::app
