#pragma once

#include "state/app_state.hpp"

namespace glint::desktop {

// The contents of the central panel, one function per screen, each in the
// file named after it. A screen reads the state and calls its operations.
void draw_home_screen(AppState& state);
void draw_pick_screen(AppState& state);
void draw_text_entry_screen(AppState& state);
void draw_ready_screen(AppState& state);
void draw_codes_screen(AppState& state);
void draw_wifi_waiting_screen(AppState& state);
void draw_wifi_sending_screen(AppState& state);
void draw_receive_screen(AppState& state);
void draw_received_screen(AppState& state);
void draw_unlock_screen(AppState& state);
void draw_settings_screen(AppState& state);
void draw_help_screen(AppState& state);

}  // namespace glint::desktop
