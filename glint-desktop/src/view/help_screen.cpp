#include "view/page_heading.hpp"
#include "view/screens.hpp"
#include "view/widgets.hpp"

namespace glint::desktop {

void draw_help_screen(AppState&) {
    ScrollArea scroll("##page");
    CentredColumn column;
    draw_page_heading(screen_title(Screen::HelpPage), "How Glintpost works, and how to get the best from it.");
}

}  // namespace glint::desktop
