#include "view/page_heading.hpp"
#include "view/screens.hpp"
#include "view/widgets.hpp"

namespace glint::desktop {

void draw_pick_screen(AppState&) {
    CentredColumn column;
    draw_page_heading(screen_title(Screen::Pick), "Pick files, a folder, or paste text. Then choose codes or Wi-Fi.");
}

}  // namespace glint::desktop
