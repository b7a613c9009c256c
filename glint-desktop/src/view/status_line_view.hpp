#pragma once

#include "state/status_line.hpp"

namespace glint::desktop {

// The coloured box with the status text across the panel, then 8 points of
// space; nothing for an empty text.
void draw_status_line(const Status& status);

}  // namespace glint::desktop
