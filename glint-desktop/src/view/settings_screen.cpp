#include "view/page_heading.hpp"
#include "view/screens.hpp"
#include "view/widgets.hpp"

namespace glint::desktop {

void draw_settings_screen(AppState&) {
    ScrollArea scroll("##page");
    CentredColumn column;
    draw_page_heading(screen_title(Screen::SettingsPage));
}

}  // namespace glint::desktop
