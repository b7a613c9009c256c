#include <imgui.h>

#include "view/page_heading.hpp"
#include "view/screens.hpp"
#include "view/widgets.hpp"

namespace glint::desktop {

// Until the recent store's page lands: the item's title and its files.
void draw_received_screen(AppState& state) {
    CentredColumn column;
    const ReceiveFlow& receive = state.receive();
    if (receive.opening()) {
        draw_page_heading(screen_title(Screen::Received), "Opening…");
        return;
    }
    draw_page_heading(screen_title(Screen::Received));
    const auto& view = receive.received_view();
    if (!view) return;
    space(8);
    text(view->item.title, 24, palette::kText, Weight::Bold);
    space(8);
    for (const std::string& file : view->files) text(file, 14, palette::kWeakText);
}

}  // namespace glint::desktop
