#pragma once

#include "state/app_state.hpp"

namespace glint::desktop {

// The send panel: PIN, ticket code, progress and the way back to codes.
// Drawn while the send waits and while it runs.
void draw_wifi_send_panel(AppState& state);

// "{} is sending on this Wi-Fi" with the PIN field, Accept and Decline,
// drawn over the Receive screen while a nearby send is selected.
void draw_wifi_receive_prompt(AppState& state);

// The round "?" beside a Wi-Fi page's title, opening Troubleshooting.
void wifi_help_button(AppState& state);

// A progress bar up to 420 points wide labelled "{done} / {total}".
void draw_wifi_progress(const TransferProgress& progress);

}  // namespace glint::desktop
