/*
 * Picks the page shown while a Wi-Fi transfer runs. The receiving side gets its own progress page,
 * and any other direction reuses the sender's panel.
 */
#include <string>

#include <fmt/format.h>

#include "glint/app/terminal_text.hpp"
#include "state/text_format.hpp"
#include "view/screens.hpp"
#include "view/widgets.hpp"
#include "view/wifi_panels.hpp"

namespace glint::desktop {

namespace {

// "Coming: holiday.jpg · 2.3 MB" and, for several, their count.
std::string incoming_line(const WifiIncoming& incoming, std::uint64_t total) {
    // The size shown is the progress total passed in, not a field of the incoming item. With count
    // 3 the line ends in "  ·  3 items"; with count 1 nothing is added.
    std::string line = fmt::format("Coming: {}  ·  {}", incoming.title, format_size(total));
    if (incoming.count > 1) line += fmt::format("  ·  {} items", incoming.count);
    return line;
}

// The receiving device's page: its own progress, no PIN and no ticket.
void draw_wifi_receiving(AppState& state) {
    const WifiState& wifi = state.wifi();
    CentredColumn column;
    space(12);
    text("Receiving on this Wi-Fi", 26, palette::kText, Weight::Bold);
    wifi_help_button(state);
    if (const auto& peer = wifi.selected()) {
        wrapped_text("From " + app::shown_peer_name(peer->name) + ". Keep both devices on this network.", 15,
                     palette::kWeakText);
    }
    if (const auto& incoming = wifi.incoming()) {
        space(12);
        wrapped_text(incoming_line(*incoming, wifi.progress().total), 17, palette::kText);
    }
    space(20);
    // Until progress reports itself present there is nothing to measure, so the page says it is
    // connecting instead of drawing an empty bar.
    if (wifi.progress().present) {
        draw_wifi_progress(wifi.progress());
    } else {
        text("Connecting…", 15, palette::kWeakText);
    }
}

}  // namespace

void draw_wifi_sending_screen(AppState& state) {
    if (state.wifi().direction() == WifiDirection::Receiving) {
        draw_wifi_receiving(state);
    } else {
        draw_wifi_send_panel(state);
    }
}

}  // namespace glint::desktop
