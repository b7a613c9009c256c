#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "glint/app/environment.hpp"

namespace glint::app {

// Where settings and the recent list live: GLINTPOST_CONFIG_DIR when set and
// not empty, else Glintpost in the XDG configuration folder (~/.config), else
// Glintpost under the current directory. Not created here.
std::filesystem::path config_dir(const Environment& env);

// Where paper pages are saved: the XDG download folder when it exists, else
// ~/Downloads (which need not exist yet: saving a page makes it), else the
// current directory when there is no home folder.
std::filesystem::path downloads_dir(const Environment& env);

// The XDG_DOWNLOAD_DIR entry of a user-dirs.dirs text, with $HOME expanded.
std::optional<std::filesystem::path> download_dir_from_user_dirs(std::string_view text,
                                                                 const std::filesystem::path& home);

}  // namespace glint::app
