#pragma once

#include "state/app_state.hpp"

namespace glint::desktop {

// Draws the whole window for the current screen: theme, top bar, central panel.
void draw_app(AppState& state);

}  // namespace glint::desktop
