#pragma once

#include <filesystem>

namespace glint::app {

// Whether the default handler could run a kept file as a program rather than
// show it: a desktop entry, a script or an executable by its name or its first
// bytes, or a file with an execute bit. Such a file is revealed in its folder,
// never opened. A file that cannot be read counts as a program.
bool may_run_as_program(const std::filesystem::path& file);

}  // namespace glint::app
