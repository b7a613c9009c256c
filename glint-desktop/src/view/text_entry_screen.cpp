#include "view/page_heading.hpp"
#include "view/screens.hpp"
#include "view/widgets.hpp"

namespace glint::desktop {

void draw_text_entry_screen(AppState&) {
    CentredColumn column;
    draw_page_heading(screen_title(Screen::TextEntry), "Links stay as text. Nothing is fetched.");
}

}  // namespace glint::desktop
