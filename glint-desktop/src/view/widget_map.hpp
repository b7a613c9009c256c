#pragma once

#include <filesystem>
#include <string_view>

namespace glint::desktop::widget_map {

// For test scripts only, switched on by GLINTPOST_TEST_WIDGETS=FILE: after a
// frame that moved, added or removed a named control, the window writes the
// frame's controls to FILE, one "name<TAB>x<TAB>y<TAB>width<TAB>height" line
// each, in window points from the top left, so that a script clicks a control
// where it is drawn instead of at a guessed place.
void enable(std::filesystem::path file);

// Names the item just drawn (skipped when off or when the item is not visible).
void note(std::string_view name);

// Writes the frame's list when it differs from the last one written.
void end_frame();

}  // namespace glint::desktop::widget_map
