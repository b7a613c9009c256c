#pragma once

#include "app/app_state.hpp"

namespace glint::desktop {

// The current screen's contents inside the central panel.
void draw_screen(AppState& state);

void draw_home(AppState& state);
void draw_page_heading(Screen screen);

}  // namespace glint::desktop
