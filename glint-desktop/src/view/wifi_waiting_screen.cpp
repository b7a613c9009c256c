/*
 * Draws the sender's Wi-Fi panel: title and help button, the large PIN, an optional ticket image,
 * progress and any discovery notice. It also holds the progress bar and help button that the
 * receiving page uses. The ticket image is uploaded once into the named texture store, and its
 * name is added to the app state's texture set, which decides how long it stays alive.
 */
#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "state/text_format.hpp"
#include "view/help_button.hpp"
#include "view/screens.hpp"
#include "view/widgets.hpp"
#include "view/wifi_panels.hpp"
#include "window/texture_store.hpp"

namespace glint::desktop {

namespace {

constexpr float kTicketPoints = 180.0f;
constexpr float kMaxBarWidth = 420.0f;
constexpr ImU32 kPinColour = palette::rgb(200, 245, 66);

// Uploads this send's ticket image once; the state drops the name when the
// send is left, and the window frees the image.
bool ticket_texture(AppState& state) {
    const auto& image = state.wifi().ticket_image();
    if (!image) return false;
    // The name is registered only after a successful upload, so a failed upload is tried again on
    // the next frame instead of leaving a name with no image.
    if (!state.textures().contains("ticket")) {
        if (!store_texture("ticket", static_cast<int>(image->width), static_cast<int>(image->height),
                           image->rgba.data())) {
            return false;
        }
        state.textures().add("ticket");
    }
    return true;
}

}  // namespace

void wifi_help_button(AppState& state) {
    ImGui::SameLine(0, 12);
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + 4);  // level with the title's letters
    help_button(state, "trouble");
}

void draw_wifi_progress(const TransferProgress& progress) {
    constexpr float kBarHeight = 12.0f;
    const float width = std::min(ImGui::GetContentRegionAvail().x, kMaxBarWidth);
    // A zero total gives 0 instead of dividing by zero. The division is done in double so large
    // byte counts keep their precision, and the clamp keeps the bar inside its track if done ever
    // passes total. Example: 3 of 4 MB gives 0.75 and "75%", while 0.999 shows as 99% because the
    // cast truncates.
    const float fraction =
        progress.total == 0
            ? 0.0f
            : std::clamp(static_cast<float>(static_cast<double>(progress.done) / static_cast<double>(progress.total)),
                         0.0f, 1.0f);
    // The figures go above the bar, on the page's background: text over the
    // lime fill would be unreadable.
    text(fmt::format("{} of {}  ·  {}%", format_size(progress.done), format_size(progress.total),
                     static_cast<int>(fraction * 100.0f)),
         15, palette::kText);
    const ImVec2 min = ImGui::GetCursorScreenPos();
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddRectFilled(min, ImVec2(min.x + width, min.y + kBarHeight), palette::kFaint, kBarHeight * 0.5f);
    if (fraction > 0.0f) {
        // A tiny fraction would draw a sliver narrower than the rounded caps, so the fill is at
        // least one bar-height wide: 1% of 420 points is 4.2, drawn as 12.
        const float fill = std::max(kBarHeight, width * fraction);
        draw->AddRectFilled(min, ImVec2(min.x + fill, min.y + kBarHeight), palette::kAccent, kBarHeight * 0.5f);
    }
    // Drawing on the draw list does not move ImGui's cursor; the dummy reserves the bar's space so
    // the next item goes below it.
    ImGui::Dummy(ImVec2(width, kBarHeight));
}

void draw_wifi_send_panel(AppState& state) {
    const WifiState& wifi = state.wifi();
    ScrollArea scroll("##wifi-send");
    CentredColumn column;
    space(12);
    text("Send on this Wi-Fi", 26, palette::kText, Weight::Bold);
    wifi_help_button(state);
    wrapped_text("On the other device: Receive, then enter this PIN or scan the ticket.", 15, palette::kWeakText);
    space(20);
    ImGui::PushFont(large_digits_font());
    ImGui::PushStyleColor(ImGuiCol_Text, kPinColour);
    ImGui::TextUnformatted(wifi.pin().c_str());
    ImGui::PopStyleColor();
    ImGui::PopFont();
    if (ticket_texture(state)) {
        space(16);
        const ImVec2 min = ImGui::GetCursorScreenPos();
        draw_named_texture(ImGui::GetWindowDrawList(), "ticket", min,
                           ImVec2(min.x + kTicketPoints, min.y + kTicketPoints));
        ImGui::Dummy(ImVec2(kTicketPoints, kTicketPoints));
        text("Ticket (not the file)", 13, palette::kWeakText);
    }
    if (wifi.progress().present) {
        space(16);
        draw_wifi_progress(wifi.progress());
    }
    if (!wifi.discovery_notice().empty()) {
        space(8);
        wrapped_text(wifi.discovery_notice(), 13, palette::kWeakText);
    }
    space(20);
    // The button stays visible but disabled when the send does not fit in codes. Its width follows
    // the column, up to the bar's 420 points.
    if (outlined_button("Show codes on this screen instead", ImVec2(std::min(column.width(), kMaxBarWidth), 52),
                        state.send().fits_codes())) {
        state.show_codes_instead_of_wifi();
    }
}

void draw_wifi_waiting_screen(AppState& state) { draw_wifi_send_panel(state); }

}  // namespace glint::desktop
