#include "view/page_heading.hpp"
#include "view/screens.hpp"
#include "view/widgets.hpp"

namespace glint::desktop {

void draw_wifi_waiting_screen(AppState&) {
    CentredColumn column;
    draw_page_heading(screen_title(Screen::WifiWaiting));
}

}  // namespace glint::desktop
