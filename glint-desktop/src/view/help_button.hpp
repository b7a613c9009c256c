#pragma once

#include "state/app_state.hpp"

namespace glint::desktop {

inline constexpr float kHelpButtonSize = 26.0f;

// The round "?" next to an option: opens Help at `topic` ("speeds",
// "password", "paper", "photos", "reading", "trouble"). Drawn where the
// cursor is; put it on the same line as the option with ImGui::SameLine() first.
void help_button(AppState& state, const char* topic);

}  // namespace glint::desktop
