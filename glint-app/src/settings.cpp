/*
 * Loads, migrates and saves the application settings as JSON in the configuration folder.
 * load_settings reads the file through read_settings_file and parse_settings. When that gives
 * nothing, it saves and returns defaults with a freshly made device name. Otherwise it runs
 * migrate_light_profile and saves again only if that changed something. settings_to_json writes
 * every key parse_settings reads, under the same names.
 */
#include "glint/app/settings.hpp"

#include <nlohmann/json.hpp>

#include "glint/app/file_writes.hpp"
#include "glint/base/posix_io.hpp"
#include "json_record.hpp"

namespace glint::app {

namespace {

// A real settings file is well under a kilobyte; anything far larger is not ours.
constexpr std::uintmax_t kMaxSettingsFileSize = 1 << 20;

// The word starts as the setting's current word, so whatever read.text leaves in it is turned back
// into a setting through from_word.
template <typename Setting>
void read_choice(JsonRecord& read, const char* key, Setting& setting) {
    std::string word(setting.word());
    read.text(key, word, false);
    setting = Setting::from_word(word);
}

}  // namespace

// A listed choice is used as it is. Any other stored word is looked up by name through
// codes::speed_from_name.
codes::SpeedChoice speed_in_use(const SpeedSetting& speed) {
    if (const auto listed = speed.listed()) return *listed;
    return codes::speed_from_name(speed.word());
}

Settings default_settings(std::string device_name) {
    Settings settings;
    settings.device_name = std::move(device_name);
    return settings;
}

std::optional<Settings> parse_settings(std::string_view text) {
    const auto parsed = parse_json_strictly(text);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    Settings s;
    // If the key is absent, the value stays 0, and that is what makes migrate_light_profile apply
    // when the file is loaded.
    s.light_profile_rev = 0;  // a file without the key predates revisions
    JsonRecord read(*parsed);
    read.text("device_name", s.device_name, true);
    read.number("qr_version", s.qr_version, true);
    read.number("grid_w", s.grid_w, false);
    read.number("grid_h", s.grid_h, false);
    read.number("unique_fps", s.unique_fps, false);
    read.number("light_profile_rev", s.light_profile_rev, false);
    read_choice(read, "speed", s.speed);
    read.flag("fast_enabled", s.fast_enabled, true);
    read.flag("light_raised_cap", s.light_raised_cap, true);
    read.texts("extra_excludes", s.extra_excludes, true);
    read.flag("show_details", s.show_details, false);
    read.text("paper_size", s.paper_size, false);
    read_choice(read, "large_photos", s.large_photos);
    read.number("photo_size", s.photo_size, false);
    read.number("photo_quality", s.photo_quality, false);
    read.number("large_photo_kb", s.large_photo_kb, false);
    // One failed key rejects the whole file. load_settings treats that like a missing file and
    // overwrites it with defaults.
    if (!read.valid()) return std::nullopt;
    return s;
}

std::string settings_to_json(const Settings& s) {
    nlohmann::ordered_json out;
    out["device_name"] = s.device_name;
    out["qr_version"] = s.qr_version;
    out["grid_w"] = s.grid_w;
    out["grid_h"] = s.grid_h;
    out["unique_fps"] = s.unique_fps;
    out["light_profile_rev"] = s.light_profile_rev;
    out["speed"] = std::string(s.speed.word());
    out["fast_enabled"] = s.fast_enabled;
    out["light_raised_cap"] = s.light_raised_cap;
    out["extra_excludes"] = s.extra_excludes;
    out["show_details"] = s.show_details;
    out["paper_size"] = s.paper_size;
    out["large_photos"] = std::string(s.large_photos.word());
    out["photo_size"] = s.photo_size;
    out["photo_quality"] = s.photo_quality;
    out["large_photo_kb"] = s.large_photo_kb;
    // Text typed into the window is UTF-8, but never let one bad byte stop a save.
    return out.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

// Runs only at revision 0. It replaces qr_version, the grid and unique_fps with fixed values and
// sets revision 1, so a second call returns false and changes nothing.
bool migrate_light_profile(Settings& s) {
    if (s.light_profile_rev != 0) return false;
    s.qr_version = 10;
    s.grid_w = 1;
    s.grid_h = 1;
    s.unique_fps = 10;
    s.light_profile_rev = 1;
    return true;
}

std::optional<Settings> read_settings_file(const std::filesystem::path& config_dir) {
    const auto bytes = read_file(config_dir / kSettingsFileName, kMaxSettingsFileSize);
    if (!bytes) return std::nullopt;
    return parse_settings(as_text(*bytes));
}

Settings load_settings(const std::filesystem::path& config_dir, const std::function<std::string()>& make_device_name) {
    std::optional<Settings> loaded = read_settings_file(config_dir);
    // A missing, oversized or unparseable file all end here. The save result is ignored, so the
    // defaults are returned even when they could not be written.
    if (!loaded) {
        Settings defaults = default_settings(make_device_name());
        (void)save_settings(config_dir, defaults);
        return defaults;
    }
    // The file is rewritten only when a migration happened, so an unchanged file is never touched
    // on load.
    if (migrate_light_profile(*loaded)) (void)save_settings(config_dir, *loaded);
    return *loaded;
}

Result<void> save_settings(const std::filesystem::path& config_dir, const Settings& settings) {
    std::error_code ec;
    // Creating the folder first lets the very first save succeed when the configuration folder
    // does not exist yet.
    std::filesystem::create_directories(config_dir, ec);
    if (ec) return fail(CoreError::io(ec.message()));
    return replace_file(config_dir / kSettingsFileName, as_bytes(settings_to_json(settings)));
}

}  // namespace glint::app
