/*
 * Draws the settings page as one scrolling, centred column of cards, each drawn by its own
 * function that reads SettingsState and writes back through its setters only when a control
 * reports a change this frame. The choice and switch_control helpers tie the generic rows from
 * setting_rows to the enumerated choices and switches, and custom_profile adds sliders when the
 * speed choice lies past the preset list. Controls only record edits; draw_settings_screen checks
 * take_changed once, after the scroll area and column have closed, and then calls apply_settings.
 * Text fields are wrapped in keyboard_focus before and after calls.
 */
#include <algorithm>
#include <string>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include "glint/app/product.hpp"
#include "glint/base/utf8_text.hpp"
#include "glint/codes/payload_cap.hpp"
#include "state/speed_options.hpp"
#include "view/help_button.hpp"
#include "view/keyboard_focus.hpp"
#include "view/page_heading.hpp"
#include "view/screens.hpp"
#include "view/setting_rows.hpp"
#include "view/widgets.hpp"
#include "window/window.hpp"

namespace glint::desktop {

namespace {

// The current selection comes from values() every frame, and choose runs only for a segment
// clicked in this frame, so an untouched row never writes.
void choice(SettingsState& settings, SettingsChoice which, float width) {
    const auto clicked =
        choice_row(choice_id(which), choice_options(which), selected_option(which, settings.values()), width);
    if (clicked) settings.choose(which, *clicked);
}

void switch_control(SettingsState& settings, SettingsSwitch which, const char* title, const char* description,
                    float width) {
    // switch_row flips this local copy; set_switch runs only when it reports a toggle. The title
    // is also passed as the row's id, so switch titles on this page need to differ.
    bool on = settings.switch_on(which);
    if (switch_row(title, title, description, on, width)) settings.set_switch(which, on);
}

void label(const char* line) { text(line, 15, palette::kText); }
void note(std::string_view line) { wrapped_text(line, 13, palette::kWeakText); }

// Shown when the speed choice is the custom profile; each slider is redrawn from the stored value
// every frame.
void custom_profile(SettingsState& settings, float width) {
    struct Slider {
        ProfileSlider which;
        const char* text;
    };
    constexpr Slider kSliders[] = {{ProfileSlider::QrVersion, "QR version"},
                                   {ProfileSlider::Wide, "wide"},
                                   {ProfileSlider::Tall, "tall"},
                                   {ProfileSlider::CodesPerSecond, "codes/s"}};
    // A quiet grab keeps the value written across it readable.
    ImGui::PushStyleColor(ImGuiCol_SliderGrab, palette::kWidgetPressed);
    // Padding and colour are pushed once around all four sliders and popped after the loop, in
    // reverse order.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(12, 6));
    for (const Slider& slider : kSliders) {
        int value = settings.slider_value(slider.which);
        const SliderRange range = slider_range(slider.which);
        // Leaves 110 points for the label at the slider's right. For example, width 600 gives 360
        // and width 400 gives 290.
        ImGui::SetNextItemWidth(std::min(360.0f, width - 110.0f));
        // AlwaysClamp keeps typed values, not only dragged ones, inside the range.
        if (ImGui::SliderInt(slider.text, &value, range.min, range.max, "%d", ImGuiSliderFlags_AlwaysClamp)) {
            settings.set_slider(slider.which, value);
        }
        // With the keyboard focus, the arrow keys move it one step.
        if (const int step = keyboard_focus::slider_step(kWidgetRounding); step != 0) {
            // Applied to the value after SliderInt, and clamped, so a step past the maximum stays
            // at the maximum.
            settings.set_slider(slider.which, std::clamp(value + step, range.min, range.max));
        }
    }
    ImGui::PopStyleVar();
    ImGui::PopStyleColor();
}

void sending_card(AppState& state, float width) {
    SettingsState& settings = state.settings();
    Card card("Sending", width);
    label("Default speed for codes");
    ImGui::SameLine();
    help_button(state, "speeds");
    choice(settings, SettingsChoice::Speed, card.inner_width());
    // An index inside kSpeedOptions is a preset and shows its description; a larger index is the
    // custom profile and shows the sliders; no selection shows neither.
    const auto speed = selected_option(SettingsChoice::Speed, settings.values());
    if (speed && *speed < kSpeedOptions.size()) {
        note(kSpeedOptions[*speed].description);
    } else if (speed) {
        custom_profile(settings, card.inner_width());
    }
    space(6);
    // Built once. The shift turns bytes into whole MB, so a cap of 33554432 bytes would read "Up
    // to 32 MB".
    static const std::string larger_limit =
        fmt::format("Up to {} MB. Slow; Wi-Fi is better for big files.", codes::kRaisedLightPayloadCap >> 20);
    switch_control(settings, SettingsSwitch::LargerTransfers, "Allow larger transfers by codes", larger_limit.c_str(),
                   card.inner_width());
}

void paper_card(AppState& state, float width) {
    SettingsState& settings = state.settings();
    Card card("Paper", width);
    label("Paper size");
    choice(settings, SettingsChoice::PaperSize, card.inner_width());
    // auto_paper_here gives the size that Auto resolves to on this computer.
    note(fmt::format("Auto uses Letter in the US, Canada, Mexico and the Philippines, and A4 elsewhere. Here: {}.",
                     settings.auto_paper_here()));
    note(fmt::format("Pages are saved in {}.", state.services().downloads_dir().string()));
}

void photos_card(AppState& state, float width) {
    SettingsState& settings = state.settings();
    Card card("Photos", width);
    label("Large photos");
    ImGui::SameLine();
    help_button(state, "photos");
    choice(settings, SettingsChoice::LargePhotos, card.inner_width());
    label("Default size");
    choice(settings, SettingsChoice::PhotoSize, card.inner_width());
    label("Default quality");
    choice(settings, SettingsChoice::PhotoQuality, card.inner_width());
    label("Large means over");
    choice(settings, SettingsChoice::LargePhotoKb, card.inner_width());
    note("Making a photo smaller also removes its location and camera details.");
}

void folders_card(SettingsState& settings, float width) {
    Card card("Folders", width);
    note("Always skipped: .git, node_modules, Thumbs.db");
    text("Also skip these names (one per line, *part* matches inside)", 14, palette::kText);
    // The field edits a copy each frame; edit_excludes receives it only when the text changed.
    std::string names = settings.excludes_text();
    keyboard_focus::before_text_field("##extra-excludes");
    if (ImGui::InputTextMultiline("##extra-excludes", &names, ImVec2(card.inner_width(), 72))) {
        settings.edit_excludes(std::move(names));
    }
    keyboard_focus::after_text_field(true);
}

// Keeps the name field to its longest length while typing.
int limit_name(ImGuiInputTextCallbackData* data) {
    // The buffer is bytes and BufTextLen counts bytes, not characters.
    const std::string_view typed(data->Buf, static_cast<std::size_t>(data->BufTextLen));
    // kept is the byte length of the first kDeviceNameMaxChars characters, so a multi-byte
    // character is never split.
    const auto kept = static_cast<int>(utf8::first_chars(typed, kDeviceNameMaxChars).size());
    // Cuts the bytes past that prefix. For example, with a limit of 3, typing "abcd" keeps 3 bytes
    // and deletes 1.
    if (kept < data->BufTextLen) data->DeleteChars(kept, data->BufTextLen - kept);
    return 0;
}

// The bar separates a ticket's fields, so a name never holds one.
int refuse_bar(ImGuiInputTextCallbackData* data) {
    // A filter event returning 1 drops the typed character; every other event, such as an edit,
    // goes on to the length limit.
    if (data->EventFlag == ImGuiInputTextFlags_CallbackCharFilter) return data->EventChar == '|' ? 1 : 0;
    return limit_name(data);
}

void computer_card(SettingsState& settings, float width) {
    Card card("This computer", width);
    ImGui::AlignTextToFramePadding();
    text("Name", 14, palette::kText);
    ImGui::SameLine();
    std::string name = settings.name_text();
    ImGui::SetNextItemWidth(260);
    keyboard_focus::before_text_field("##device-name");
    if (ImGui::InputText("##device-name", &name,
                         ImGuiInputTextFlags_CallbackCharFilter | ImGuiInputTextFlags_CallbackEdit, refuse_bar)) {
        settings.edit_name(std::move(name));
    }
    // edit_name runs on each change, while finish_name_edit runs once, when the field loses focus
    // after having been changed.
    if (ImGui::IsItemDeactivatedAfterEdit()) settings.finish_name_edit();
    keyboard_focus::after_text_field();
    // Shown only while the decoder details switch is on.
    if (settings.values().show_details) note(fmt::format("Display  \u00b7  {}", kGraphicsInterface));
}

void recent_card(AppState& state, float width) {
    Card card("Recent", width);
    note(fmt::format("{} transfers kept on this computer only, with copies of their files (up to 40, 400 MB).",
                     state.recent().items().size()));
    space(4);
    // Two frames: the first button only sets the asked flag, and the confirmation appears from the
    // next frame on.
    if (!state.settings().clear_recent_asked()) {
        if (secondary_button("Clear recent and kept copies")) state.settings().ask_clear_recent(true);
        // Returning here keeps the confirm buttons from being drawn in the same frame as the first
        // button.
        return;
    }
    text("Delete every recent item and its kept copy? This cannot be undone.", 14, palette::kText);
    // The "##" suffixes keep these ids apart from other Clear and Cancel buttons in the window.
    if (destructive_button("Clear##confirm")) state.clear_recent();
    ImGui::SameLine();
    if (secondary_button("Cancel##clear")) state.settings().ask_clear_recent(false);
}

// The opener takes a std::string, so the view is copied.
void open_web_page(AppState& state, std::string_view address) { state.opener().open_web_page(std::string(address)); }

void about_card(AppState& state, float width) {
    Card card("About", width);
    // Both names come from the constants in glint/app/product.hpp.
    text(fmt::format("Glintpost {}", app::kVersion), 16, palette::kText, Weight::Bold);
    note(fmt::format("Made by {}.", app::kMakerName));
    space(4);
    // nullopt asks for help without a chosen topic.
    if (secondary_button("Help##about")) state.open_help(std::nullopt);
    ImGui::SameLine();
    if (secondary_button("Terms")) open_web_page(state, app::kTermsUrl);
    ImGui::SameLine();
    if (secondary_button("Support")) open_web_page(state, app::kSupportUrl);
    space(4);
    wrapped_text(fmt::format("Glintpost is provided as is, without warranty of any kind. Glintpost and Corvane are "
                             "names of {}. Nothing you send passes through {}'s servers.",
                             app::kMakerName, app::kMakerName),
                 13, palette::kWeakText);
}

}  // namespace

// The inner braces close the scroll area and the column before the change check, which is what
// lets a change made in any card be applied once at the end.
void draw_settings_screen(AppState& state) {
    {
        // Created before the column, so it is destroyed after it: the column's indent and pushes
        // are undone inside the child window that they were made in.
        ScrollArea scroll("##page");
        CentredColumn column;
        draw_page_heading(screen_title(Screen::SettingsPage));
        note("Changes save as you make them.");
        const float width = column.width();
        SettingsState& settings = state.settings();
        sending_card(state, width);
        paper_card(state, width);
        photos_card(state, width);
        {
            // Each inline card sits in its own braces so that its frame is closed before the next
            // card begins.
            Card card("Wi-Fi", width);
            switch_control(settings, SettingsSwitch::WifiTransfers, "Wi-Fi transfers",
                           "Find nearby devices on the same network. Encrypted with the PIN.", card.inner_width());
        }
        {
            Card card("Receiving", width);
            switch_control(
                settings, SettingsSwitch::DecoderDetails, "Show decoder details",
                "Camera and decode rates, pieces and damaged codes, QR versions, the display's graphics interface.",
                card.inner_width());
        }
        folders_card(settings, width);
        computer_card(settings, width);
        recent_card(state, width);
        about_card(state, width);
        // Bottom margin inside the scroll area, so the last card does not end at the edge.
        space(20);
    }
    // Whatever number of controls changed, the record is saved once.
    if (state.settings().take_changed()) state.apply_settings();
}

}  // namespace glint::desktop
