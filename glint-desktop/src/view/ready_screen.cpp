#include "view/page_heading.hpp"
#include "view/screens.hpp"
#include "view/theme.hpp"
#include "view/widgets.hpp"

namespace glint::desktop {

namespace {

// Ready is shown before its payload exists while a send is still being prepared.
void draw_preparing() {
    CentredColumn column;
    space(12);
    text("Preparing…", 15, palette::kWeakText);
}

}  // namespace

void draw_ready_screen(AppState& state) {
    if (!state.send().prepared()) {
        draw_preparing();
        return;
    }
    ScrollArea scroll("##page");
    CentredColumn column;
    draw_page_heading(screen_title(Screen::Ready));
}

}  // namespace glint::desktop
