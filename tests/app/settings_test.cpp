/*
 * Tests for the settings file. settings_to_json writes keys in a fixed order with two-space
 * indents. parse_settings accepts only text with every required key, no repeated keys and exact
 * value types. load_settings creates, migrates or replaces the file. save_settings swaps in a
 * whole new file. The helpers read and write files byte for byte, so the JSON text on disk can be
 * compared exactly with settings_to_json output.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "glint/app/settings.hpp"
#include "support/temp_dir.hpp"

namespace glint::app {
namespace {

// Binary mode keeps bytes unchanged, so the comparison with settings_to_json is exact, including
// the final newline.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_file(const std::filesystem::path& path, std::string_view text) {
    // The stream is a temporary that is destroyed at the end of this statement, so the file is
    // flushed and closed before the caller goes on to load it.
    std::ofstream(path, std::ios::binary) << text;
}

// Fixed name source passed to load_settings, so the defaults it makes equal
// default_settings("Linux-Glint-ABC").
std::string name_maker() { return "Linux-Glint-ABC"; }

// A valid file with every required key; `extra` is spliced in before the end.
std::string minimal_file(std::string_view extra = "") {
    // The text stops right after the extra_excludes list with no trailing comma, so `extra` must
    // begin with ", " to keep the JSON valid. Passing a key already present here, such as
    // qr_version, makes the file invalid because of the repeat.
    return std::string(R"({"device_name": "Desk", "qr_version": 16, "fast_enabled": false,)"
                       R"( "light_raised_cap": true, "extra_excludes": ["build", "dist"])") +
           std::string(extra) + "}";
}

TEST(SettingsFile, DefaultsAreWrittenInKeyOrderWithTwoSpaces) {
    const std::string expected =
        "{\n"
        "  \"device_name\": \"Linux-Glint-ABC\",\n"
        "  \"qr_version\": 10,\n"
        "  \"grid_w\": 1,\n"
        "  \"grid_h\": 1,\n"
        "  \"unique_fps\": 10,\n"
        "  \"light_profile_rev\": 1,\n"
        "  \"speed\": \"reliable\",\n"
        "  \"fast_enabled\": true,\n"
        "  \"light_raised_cap\": false,\n"
        "  \"extra_excludes\": [],\n"
        "  \"show_details\": false,\n"
        "  \"paper_size\": \"auto\",\n"
        "  \"large_photos\": \"ask\",\n"
        "  \"photo_size\": 2,\n"
        "  \"photo_quality\": 1,\n"
        "  \"large_photo_kb\": 500\n"
        "}\n";
    // The order follows the field list above, not the alphabet, and the output ends with a newline
    // after the closing brace.
    EXPECT_EQ(settings_to_json(default_settings("Linux-Glint-ABC")), expected);

    Settings with_list = default_settings("x");
    with_list.extra_excludes = {"a", "b"};
    // A non-empty list puts each item on its own line indented four spaces, with the closing
    // bracket back at two spaces; an empty list stays as "[]" on one line.
    EXPECT_NE(settings_to_json(with_list).find("\"extra_excludes\": [\n    \"a\",\n    \"b\"\n  ],"),
              std::string::npos);
}

TEST(SettingsFile, NoFileGivesDefaultsAndWritesThem) {
    TempDir dir;
    const auto folder = dir.path() / "deep" / "Glintpost";
    // The folder "deep/Glintpost" does not exist yet, so load_settings must create the nested
    // folders before writing the defaults it built with this name.
    const Settings loaded = load_settings(folder, [] { return std::string("Linux-Glint-7QX"); });
    EXPECT_EQ(loaded, default_settings("Linux-Glint-7QX"));
    EXPECT_EQ(read_file(folder / "settings.json"), settings_to_json(loaded));
}

TEST(SettingsFile, ReadingRules) {
    struct Case {
        const char* name;
        std::string text;
        bool valid;
    };
    // The rules these rows fix are as follows. The required keys are device_name, qr_version,
    // fast_enabled, light_raised_cap and extra_excludes. Any repeated key is rejected, even an
    // unknown one. Numbers must be non-negative integers that fit the field: grid_w takes 8 bits
    // (255 passes, 300 fails), unique_fps 16 bits and large_photo_kb 32 bits. Types must match
    // exactly and null is refused. Invalid UTF-8 is refused. An unknown value nested 100000 levels
    // deep must still be skipped and accepted.
    const Case cases[] = {
        {"minimal", minimal_file(), true},
        {"unknown key", minimal_file(R"(, "theme": "light")"), true},
        {"missing fast_enabled",
         R"({"device_name": "D", "qr_version": 10, "light_raised_cap": false, "extra_excludes": []})", false},
        {"missing device_name",
         R"({"qr_version": 10, "fast_enabled": true, "light_raised_cap": false, "extra_excludes": []})", false},
        {"missing extra_excludes",
         R"({"device_name": "D", "qr_version": 10, "fast_enabled": true, "light_raised_cap": false})", false},
        {"repeated key", minimal_file(R"(, "speed": "turbo", "speed": "max")"), false},
        {"repeated required key", minimal_file(R"(, "qr_version": 12)"), false},
        {"repeated unknown key", minimal_file(R"(, "x": 1, "x": 2)"), false},
        {"8-bit overflow", minimal_file(R"(, "grid_w": 300)"), false},
        {"8-bit edge", minimal_file(R"(, "grid_w": 255)"), true},
        {"16-bit overflow", minimal_file(R"(, "unique_fps": 65536)"), false},
        {"32-bit overflow", minimal_file(R"(, "large_photo_kb": 4294967296)"), false},
        {"negative", minimal_file(R"(, "photo_size": -1)"), false},
        {"fraction", minimal_file(R"(, "photo_size": 1.5)"), false},
        {"number as text", minimal_file(R"(, "photo_size": "1")"), false},
        {"flag as number", minimal_file(R"(, "show_details": 1)"), false},
        {"list of numbers",
         R"({"device_name": "D", "qr_version": 10, "fast_enabled": true, "light_raised_cap": false, "extra_excludes": [1]})",
         false},
        {"null value", minimal_file(R"(, "speed": null)"), false},
        {"not an object", "[1, 2]", false},
        {"truncated", minimal_file().substr(0, 40), false},
        {"empty", "", false},
        {"not UTF-8", minimal_file(", \"speed\": \"\xff\""), false},
        {"deep nesting", minimal_file(", \"x\": " + std::string(100000, '[') + std::string(100000, ']')), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only validity is checked here; the field values are covered by the next test.
        EXPECT_EQ(parse_settings(c.text).has_value(), c.valid);
    }
}

TEST(SettingsFile, MissingOptionalKeysTakeTheirDefaults) {
    // Optional keys that are missing take their default_settings values, except light_profile_rev,
    // which reads as 0 rather than the default 1.
    const auto parsed = parse_settings(minimal_file());
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->device_name, "Desk");
    EXPECT_EQ(parsed->qr_version, 16);
    EXPECT_FALSE(parsed->fast_enabled);
    EXPECT_TRUE(parsed->light_raised_cap);
    EXPECT_EQ(parsed->extra_excludes, (std::vector<std::string>{"build", "dist"}));
    EXPECT_EQ(parsed->light_profile_rev, 0u);  // before migration
    EXPECT_EQ(parsed->speed, codes::SpeedChoice::Reliable);
    EXPECT_EQ(parsed->paper_size, "auto");
    EXPECT_EQ(parsed->large_photos, LargePhotos::Ask);
    EXPECT_EQ(parsed->photo_size, 2);
    EXPECT_EQ(parsed->photo_quality, 1);
    EXPECT_EQ(parsed->large_photo_kb, 500u);
}

TEST(SettingsFile, OldProfileRevisionIsMigratedAndRewritten) {
    TempDir dir;
    write_file(dir.path() / "settings.json",
               R"({"device_name": "Desk", "qr_version": 25, "grid_w": 2, "grid_h": 2, "unique_fps": 30,)"
               R"( "speed": "turbo", "fast_enabled": false, "light_raised_cap": true, "extra_excludes": []})");
    // A missing revision reads as 0, so load_settings resets the profile fields to their defaults
    // (qr_version 25 to 10, grid 2x2 to 1x1, unique_fps 30 to 10) and sets the revision to 1. It
    // keeps speed, name and flags, then rewrites the file.
    const Settings loaded = load_settings(dir.path(), name_maker);
    EXPECT_EQ(loaded.qr_version, 10);
    EXPECT_EQ(loaded.grid_w, 1);
    EXPECT_EQ(loaded.grid_h, 1);
    EXPECT_EQ(loaded.unique_fps, 10);
    EXPECT_EQ(loaded.light_profile_rev, 1u);
    EXPECT_EQ(loaded.speed, codes::SpeedChoice::Turbo);
    EXPECT_EQ(loaded.device_name, "Desk");
    EXPECT_FALSE(loaded.fast_enabled);
    EXPECT_EQ(read_file(dir.path() / "settings.json"), settings_to_json(loaded));
}

TEST(SettingsFile, CurrentRevisionKeepsItsProfileAndUnusualValues) {
    TempDir dir;
    write_file(dir.path() / "settings.json",
               minimal_file(R"(, "light_profile_rev": 1, "large_photo_kb": 750, "theme": "x")"));
    // At revision 1, qr_version 16 and large_photo_kb 750 are kept as read.
    const Settings loaded = load_settings(dir.path(), name_maker);
    EXPECT_EQ(loaded.qr_version, 16);
    EXPECT_EQ(loaded.large_photo_kb, 750u);
    ASSERT_TRUE(save_settings(dir.path(), loaded));
    // Only known fields are stored, so the unknown "theme" key disappears once the settings are
    // saved again.
    EXPECT_EQ(read_file(dir.path() / "settings.json").find("theme"), std::string::npos);
}

// Each word reads as its choice and is written back unchanged; a word outside
// the list selects no choice, is still written back as read, and a speed word
// outside the list runs at the profile the codes read that name as.
TEST(SettingsFile, ChoiceWordsRoundTripListedOrNot) {
    using codes::SpeedChoice;
    struct Case {
        std::string_view speed_word;
        std::optional<SpeedChoice> listed_speed;
        SpeedChoice speed_in_use;
        std::string_view photos_word;
        std::optional<LargePhotos> listed_photos;
    };
    // Matching is exact and case-sensitive: "Custom", "Ask" and "smaller " (with its trailing
    // space) are unlisted. The profile in use for an unlisted word still differs by word: "Turbo"
    // and "dense" run Turbo, while "warp", "Custom" and the empty word run Reliable.
    const Case cases[] = {
        {"reliable", SpeedChoice::Reliable, SpeedChoice::Reliable, "ask", LargePhotos::Ask},
        {"balanced", SpeedChoice::Balanced, SpeedChoice::Balanced, "smaller", LargePhotos::Smaller},
        {"turbo", SpeedChoice::Turbo, SpeedChoice::Turbo, "original", LargePhotos::Original},
        {"max", SpeedChoice::Max, SpeedChoice::Max, "ask", LargePhotos::Ask},
        {"custom", SpeedChoice::Custom, SpeedChoice::Custom, "ask", LargePhotos::Ask},
        {"warp", std::nullopt, SpeedChoice::Reliable, "never", std::nullopt},
        {"Custom", std::nullopt, SpeedChoice::Reliable, "Ask", std::nullopt},
        {"Turbo", std::nullopt, SpeedChoice::Turbo, "smaller ", std::nullopt},
        {"dense", std::nullopt, SpeedChoice::Turbo, "", std::nullopt},
        {"", std::nullopt, SpeedChoice::Reliable, "original", LargePhotos::Original},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.speed_word) + " / " + std::string(c.photos_word));
        const std::string extra = R"(, "speed": ")" + std::string(c.speed_word) + R"(", "large_photos": ")" +
                                  std::string(c.photos_word) + R"(")";
        const auto parsed = parse_settings(minimal_file(extra));
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->speed.listed(), c.listed_speed);
        EXPECT_EQ(speed_in_use(parsed->speed), c.speed_in_use);
        EXPECT_EQ(parsed->large_photos.listed(), c.listed_photos);
        const std::string json = settings_to_json(*parsed);
        EXPECT_NE(json.find(R"("speed": ")" + std::string(c.speed_word) + "\""), std::string::npos) << json;
        EXPECT_NE(json.find(R"("large_photos": ")" + std::string(c.photos_word) + "\""), std::string::npos) << json;
        // The JSON written back parses to an equal Settings, so an unlisted word survives a full
        // save-and-load round trip.
        EXPECT_EQ(parse_settings(json), parsed);
    }
}

TEST(SettingsFile, InvalidOrOversizedFileIsReplacedByDefaults) {
    // The first text lacks fast_enabled. The second is valid apart from 2 << 20 (2 MiB) of
    // padding, so its size alone makes load_settings fall back to defaults.
    const std::string cases[] = {
        R"({"device_name": "D", "qr_version": 10, "light_raised_cap": false, "extra_excludes": []})",
        minimal_file(", \"pad\": \"" + std::string(2 << 20, 'x') + "\""),
    };
    for (const auto& text : cases) {
        TempDir dir;
        write_file(dir.path() / "settings.json", text);
        const Settings loaded = load_settings(dir.path(), name_maker);
        EXPECT_EQ(loaded, default_settings("Linux-Glint-ABC"));
        EXPECT_EQ(read_file(dir.path() / "settings.json"), settings_to_json(loaded));
    }
}

TEST(SettingsFile, SaveReplacesTheFileWholeAndLeavesNoTemporaryFiles) {
    TempDir dir;
    Settings settings = default_settings("First");
    ASSERT_TRUE(save_settings(dir.path(), settings));
    settings.device_name = "Second";
    settings.extra_excludes = {"target"};
    ASSERT_TRUE(save_settings(dir.path(), settings));
    EXPECT_EQ(parse_settings(read_file(dir.path() / "settings.json")), settings);
    std::vector<std::string> names;
    // After two saves the folder holds nothing but settings.json, so no extra file from the
    // writing step stays behind.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"settings.json"});
}

TEST(SettingsFile, FailedSaveKeepsTheOldFileAndCleansUp) {
    TempDir dir;
    // The folder cannot be made: a file stands in its place.
    write_file(dir.path() / "blocked", "x");
    // save_settings reports false when the target folder cannot be created.
    EXPECT_FALSE(save_settings(dir.path() / "blocked", default_settings("x")));

    // The rename cannot replace a folder named settings.json.
    std::filesystem::create_directories(dir.path() / "conf" / "settings.json" / "inside");
    const auto result = save_settings(dir.path() / "conf", default_settings("x"));
    EXPECT_FALSE(result);
    std::size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "conf")) {
        (void)entry;
        ++entries;
    }
    // The one entry left is the settings.json folder itself, so the failed save leaves no other
    // file in conf.
    EXPECT_EQ(entries, 1u);
}

TEST(SettingsFile, UnreadableUtf8InTheNameStillSaves) {
    TempDir dir;
    Settings settings = default_settings("bad\xff name");
    // parse_settings refuses invalid UTF-8, so a file that parses shows that the 0xff byte in the
    // name was not written out raw.
    ASSERT_TRUE(save_settings(dir.path(), settings));
    EXPECT_TRUE(parse_settings(read_file(dir.path() / "settings.json")).has_value());
}

}  // namespace
}  // namespace glint::app
