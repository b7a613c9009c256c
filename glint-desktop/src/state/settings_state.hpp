#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "glint/app/settings.hpp"
#include "state/settings_choices.hpp"
#include "system/system_services.hpp"

namespace glint::desktop {

// The sliders of the custom code profile.
enum class ProfileSlider : std::uint8_t { QrVersion, Wide, Tall, CodesPerSecond };

struct SliderRange {
    int min;
    int max;
};

SliderRange slider_range(ProfileSlider slider);

// The switch rows of the Settings page, each bound to one boolean setting.
enum class SettingsSwitch : std::uint8_t { LargerTransfers, WifiTransfers, DecoderDetails };

// The longest device name, in characters.
inline constexpr std::size_t kDeviceNameMaxChars = 32;

// The skip-list text as the user typed it, read as names: one per line,
// trimmed, empty lines left out.
std::vector<std::string> names_from_lines(std::string_view text);

// The loaded settings; changed on the Settings page (and by a few choices
// elsewhere) and saved at once. The page's controls go through the set_…
// operations, which change the value at once and raise the frame's changed
// flag; the page then applies the settings once at the end of the frame.
class SettingsState {
public:
    // Loads settings.json from the configuration folder (defaults if it is absent or broken).
    explicit SettingsState(const SystemServices& services);

    const app::Settings& values() const { return values_; }
    // For the pages that change a setting; save() afterwards.
    app::Settings& edit() { return values_; }
    void save() const;

    // --- The Settings page's controls -------------------------------------------------
    void choose(SettingsChoice choice, std::size_t index);
    void set_switch(SettingsSwitch which, bool on);
    bool switch_on(SettingsSwitch which) const;
    void set_slider(ProfileSlider slider, int value);  // clamped to the slider's range
    int slider_value(ProfileSlider slider) const;

    // The skip-list field's text; each edit replaces the stored list with its names.
    const std::string& excludes_text() const { return excludes_text_; }
    void edit_excludes(std::string text);

    // The name field's text. An edit drops "|" (it separates a ticket's
    // fields) and anything past 32 characters; a name that is not blank
    // becomes the device name at once, trimmed. When the field loses focus
    // the change is reported, or a blank field shows the last name again:
    // the device name is never blank.
    const std::string& name_text() const { return name_text_; }
    void edit_name(std::string text);
    void finish_name_edit();

    // "Letter" or "A4": what "Auto" means for this computer's region.
    std::string_view auto_paper_here() const;

    // The Recent card's "Clear" asks before it clears.
    bool clear_recent_asked() const { return clear_recent_asked_; }
    void ask_clear_recent(bool asked) { clear_recent_asked_ = asked; }

    // Whether a control changed a setting since the last call; clears the flag.
    bool take_changed();

private:
    void changed_if(bool changed) { changed_ = changed_ || changed; }

    const SystemServices& services_;
    app::Settings values_;
    std::string excludes_text_;
    std::string name_text_;
    bool changed_ = false;
    bool clear_recent_asked_ = false;
};

}  // namespace glint::desktop
