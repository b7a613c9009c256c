#include <imgui.h>

#include "view/screens.hpp"
#include "view/widgets.hpp"

namespace glint::desktop {

void draw_codes_screen(AppState& state) {
    // The code display fills this panel; until it does, a way back.
    ImGui::SetCursorPos(ImVec2(24, 24));
    if (secondary_button("Back##codes")) state.go_back();
}

}  // namespace glint::desktop
