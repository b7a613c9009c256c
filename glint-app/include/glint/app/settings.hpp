#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "glint/app/stored_choice.hpp"
#include "glint/base/choice_word.hpp"
#include "glint/base/core_error.hpp"
#include "glint/codes/profiles.hpp"

namespace glint::app {

// The `speed` setting: its words are the codes' speed words.
using SpeedSetting = StoredChoice<codes::SpeedChoice, codes::kSpeedWords>;

// The speed codes are shown at: the listed choice, or for a word outside the
// list what the codes read that name as (reliable for a name they do not know).
codes::SpeedChoice speed_in_use(const SpeedSetting& speed);

// What to do when a large photo is picked: ask each time, always make it
// smaller, or always send the original.
enum class LargePhotos : std::uint8_t { Ask, Smaller, Original };

inline constexpr std::array<ChoiceWord<LargePhotos>, 3> kLargePhotosWords = {{
    {LargePhotos::Ask, "ask"},
    {LargePhotos::Smaller, "smaller"},
    {LargePhotos::Original, "original"},
}};

using LargePhotosSetting = StoredChoice<LargePhotos, kLargePhotosWords>;

// Every user setting. JSON keys are the field names, written in this order.
struct Settings {
    std::string device_name;
    std::uint8_t qr_version = 10;
    std::uint8_t grid_w = 1;
    std::uint8_t grid_h = 1;
    std::uint16_t unique_fps = 10;
    std::uint32_t light_profile_rev = 1;
    SpeedSetting speed = codes::SpeedChoice::Reliable;
    bool fast_enabled = true;
    bool light_raised_cap = false;
    std::vector<std::string> extra_excludes;
    bool show_details = false;
    std::string paper_size = "auto";
    LargePhotosSetting large_photos = LargePhotos::Ask;
    std::uint8_t photo_size = 2;
    std::uint8_t photo_quality = 1;
    std::uint32_t large_photo_kb = 500;

    friend bool operator==(const Settings&, const Settings&) = default;
};

inline constexpr std::string_view kSettingsFileName = "settings.json";

// The defaults, with a freshly drawn device name.
Settings default_settings(std::string device_name);

// Reads settings text by the file's rules: required keys present, each key at
// most once, every value of its type and width. Unknown keys are ignored.
// The profile-revision migration is not applied here.
std::optional<Settings> parse_settings(std::string_view text);

// Pretty JSON, two-space indent, keys in field order.
std::string settings_to_json(const Settings& settings);

// Brings custom code profiles written before the current revision back to the
// safe defaults. Returns whether anything changed.
bool migrate_light_profile(Settings& settings);

// Reads settings.json from the folder by the reading rules and writes
// nothing: empty when the file is absent, unreadable or invalid. The
// profile-revision migration is not applied here.
std::optional<Settings> read_settings_file(const std::filesystem::path& config_dir);

// Loads settings.json from the folder; an absent, unreadable or invalid file
// is replaced by the defaults, which are written back. Never fails.
Settings load_settings(const std::filesystem::path& config_dir, const std::function<std::string()>& make_device_name);

// Writes settings.json through a temporary file in the same folder that is
// flushed to disk and renamed over the old file, so an interrupted write never
// leaves a broken file behind.
Result<void> save_settings(const std::filesystem::path& config_dir, const Settings& settings);

}  // namespace glint::app
