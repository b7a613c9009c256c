#pragma once

#include <string_view>

namespace glint::desktop {

// The coloured box with the status text across the panel, then 8 points of
// space; nothing for an empty text.
void draw_status_line(std::string_view status);

}  // namespace glint::desktop
