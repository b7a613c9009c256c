/*
 * Holds the loaded settings and the text the Settings page is editing, and marks changed_ whenever
 * a value really changes; take_changed hands that mark over once and clears it. The settings are
 * loaded at construction from the config directory, with the default device name as fallback, and
 * written back only by save(). The text boxes keep what the user typed apart from the stored
 * value: the exclude list is parsed line by line, and the device name is stored only while it is
 * usable.
 */
#include "state/settings_state.hpp"

#include <algorithm>
#include <utility>

#include "glint/app/device_name.hpp"
#include "glint/app/region.hpp"
#include "glint/base/utf8_text.hpp"

namespace glint::desktop {

namespace {

// Example: {"a", "b"} gives "a\nb"; an empty list gives an empty text.
std::string joined_lines(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        if (!text.empty()) text += '\n';
        text += name;
    }
    return text;
}

template <typename Field>
bool store(Field& field, int value) {
    const auto narrowed = static_cast<Field>(value);
    if (field == narrowed) return false;
    field = narrowed;
    return true;
}

}  // namespace

SliderRange slider_range(ProfileSlider slider) {
    switch (slider) {
        // Wide and Tall share the range 1 to 2.
        case ProfileSlider::QrVersion: return {8, 20};
        case ProfileSlider::Wide:
        case ProfileSlider::Tall: return {1, 2};
        case ProfileSlider::CodesPerSecond: return {4, 30};
    }
    // Reached only for a value outside the enum.
    return {0, 0};
}

std::vector<std::string> names_from_lines(std::string_view text) {
    std::vector<std::string> names;
    // Example: " a \n\n b\n" gives {"a", "b"}; blank lines and surrounding spaces are dropped.
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view name = utf8::trim(text.substr(0, end));
        if (!name.empty()) names.emplace_back(name);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return names;
}

SettingsState::SettingsState(const SystemServices& services)
    : services_(services),
      values_(app::load_settings(services.config_dir(), [] { return app::default_device_name(); })),
      excludes_text_(joined_lines(values_.extra_excludes)),
      name_text_(values_.device_name) {}

// A failed save is not reported to the page.
void SettingsState::save() const { (void)app::save_settings(services_.config_dir(), values_); }

void SettingsState::choose(SettingsChoice choice, std::size_t index) {
    changed_if(choose_option(choice, index, values_));
}

void SettingsState::set_switch(SettingsSwitch which, bool on) {
    bool* field = nullptr;
    switch (which) {
        case SettingsSwitch::LargerTransfers: field = &values_.light_raised_cap; break;
        case SettingsSwitch::WifiTransfers: field = &values_.fast_enabled; break;
        case SettingsSwitch::DecoderDetails: field = &values_.show_details; break;
    }
    // An unknown switch or an unchanged value marks nothing.
    if (!field || *field == on) return;
    *field = on;
    changed_ = true;
}

bool SettingsState::switch_on(SettingsSwitch which) const {
    switch (which) {
        case SettingsSwitch::LargerTransfers: return values_.light_raised_cap;
        case SettingsSwitch::WifiTransfers: return values_.fast_enabled;
        case SettingsSwitch::DecoderDetails: return values_.show_details;
    }
    return false;
}

void SettingsState::set_slider(ProfileSlider slider, int value) {
    const SliderRange range = slider_range(slider);
    // Example: 35 codes per second is stored as 30; a value equal to the stored one marks nothing.
    value = std::clamp(value, range.min, range.max);
    switch (slider) {
        case ProfileSlider::QrVersion: changed_if(store(values_.qr_version, value)); break;
        case ProfileSlider::Wide: changed_if(store(values_.grid_w, value)); break;
        case ProfileSlider::Tall: changed_if(store(values_.grid_h, value)); break;
        case ProfileSlider::CodesPerSecond: changed_if(store(values_.unique_fps, value)); break;
    }
}

int SettingsState::slider_value(ProfileSlider slider) const {
    switch (slider) {
        case ProfileSlider::QrVersion: return values_.qr_version;
        case ProfileSlider::Wide: return values_.grid_w;
        case ProfileSlider::Tall: return values_.grid_h;
        case ProfileSlider::CodesPerSecond: return values_.unique_fps;
    }
    return 0;
}

void SettingsState::edit_excludes(std::string text) {
    std::vector<std::string> names = names_from_lines(text);
    // The box keeps the text as typed even when the names are unchanged, so blank lines and spaces
    // stay visible.
    excludes_text_ = std::move(text);
    if (names == values_.extra_excludes) return;
    values_.extra_excludes = std::move(names);
    changed_ = true;
}

void SettingsState::edit_name(std::string text) {
    // Every '|' is removed before the cut to kDeviceNameMaxChars characters.
    std::erase(text, '|');
    name_text_ = utf8::lossy(utf8::first_chars(text, kDeviceNameMaxChars));
    const std::string_view name = utf8::trim(name_text_);
    // An unusable name leaves the stored one unchanged while the box still shows the typing;
    // changed_ waits for finish_name_edit.
    if (app::is_usable_device_name(name)) values_.device_name = std::string(name);
}

void SettingsState::finish_name_edit() {
    // A blank box is reset to the stored name with no change marked.
    if (utf8::trim(name_text_).empty()) {
        name_text_ = values_.device_name;
        return;
    }
    // Marked as changed whether or not the stored name differs.
    changed_ = true;
}

std::string_view SettingsState::auto_paper_here() const {
    // What "auto" means in this region, named for the page.
    return app::paper_is_letter("auto", services_.region()) ? "Letter" : "A4";
}

// Returns the mark and clears it, so each change is reported once.
bool SettingsState::take_changed() { return std::exchange(changed_, false); }

}  // namespace glint::desktop
