#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace glint::desktop {

enum class PortalDialog { Files, Folder };

// Asks the XDG desktop portal on the session bus for files (several allowed)
// or one folder, and waits for the user's answer. Nothing when no session bus
// or no portal answers, so that another dialog can be tried; an empty list
// when the user cancelled.
std::optional<std::vector<std::filesystem::path>> portal_pick(PortalDialog dialog);

// The local path of a file:// URI, percent-decoding it; nothing for any other URI.
std::optional<std::filesystem::path> path_from_file_uri(std::string_view uri);

}  // namespace glint::desktop
