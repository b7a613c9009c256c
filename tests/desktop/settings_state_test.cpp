/*
 * Tests the Settings page's state: choice rows, switches, custom speed sliders, the excludes
 * field, the device name, the automatic paper size and clearing recent transfers. Each edit
 * changes values() at once and raises a changed flag that take_changed reports a single time.
 * end_frame copies what a page frame does at its end, calling apply_settings only then, and
 * saved_settings reads the config file back to prove the values were written. Several tests reuse
 * one Harness across a table, so each case starts from what the previous one left.
 */
#include "state/settings_state.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "glint/app/settings.hpp"
#include "state/app_state.hpp"
#include "test_support.hpp"

namespace glint::desktop {
namespace {

using testing::Harness;
using testing::TempDir;

// Reads the saved file from the harness's config path; a missing file is recorded as a failure and
// default Settings are returned so the comparisons still run.
app::Settings saved_settings(const Harness& h) {
    auto saved = app::read_settings_file(h.config.path());
    EXPECT_TRUE(saved.has_value());
    return saved.value_or(app::Settings{});
}

// What a frame of the Settings page does at its end.
void end_frame(AppState& state) {
    // take_changed clears the flag as it reads it, so settings are applied and saved once per
    // change.
    if (state.settings().take_changed()) state.apply_settings();
}

// index is the option's position in its row, in the order the row lists them.
struct ChoiceCase {
    SettingsChoice choice;
    std::size_t index;
    std::string expected;  // the stored value, written as text
};

// Turns the field behind each choice into text so that one table can compare all six rows.
std::string stored(SettingsChoice choice, const app::Settings& s) {
    switch (choice) {
        case SettingsChoice::Speed: return std::string(s.speed.word());
        case SettingsChoice::PaperSize: return s.paper_size;
        case SettingsChoice::LargePhotos: return std::string(s.large_photos.word());
        case SettingsChoice::PhotoSize: return std::to_string(s.photo_size);
        case SettingsChoice::PhotoQuality: return std::to_string(s.photo_quality);
        case SettingsChoice::LargePhotoKb: return std::to_string(s.large_photo_kb);
    }
    // Reached only for a choice value outside the six handled above.
    return {};
}

// For each option: choosing it stores the matching value, the row shows it selected, and after the
// frame's end it is in the saved file. Photo size and quality store the index itself, while the KB
// row stores the size, 1 MB as 1024 and 3 MB as 3072.
TEST(SettingsChoices, EachOptionStoresItsValueSelectsItselfAndIsSaved) {
    const std::vector<ChoiceCase> cases = {
        {SettingsChoice::Speed, 0, "reliable"},       {SettingsChoice::Speed, 1, "balanced"},
        {SettingsChoice::Speed, 2, "turbo"},          {SettingsChoice::Speed, 3, "max"},
        {SettingsChoice::Speed, 4, "custom"},         {SettingsChoice::PaperSize, 0, "auto"},
        {SettingsChoice::PaperSize, 1, "a4"},         {SettingsChoice::PaperSize, 2, "letter"},
        {SettingsChoice::LargePhotos, 0, "ask"},      {SettingsChoice::LargePhotos, 1, "smaller"},
        {SettingsChoice::LargePhotos, 2, "original"}, {SettingsChoice::PhotoSize, 0, "0"},
        {SettingsChoice::PhotoSize, 3, "3"},          {SettingsChoice::PhotoQuality, 0, "0"},
        {SettingsChoice::PhotoQuality, 2, "2"},       {SettingsChoice::LargePhotoKb, 0, "300"},
        {SettingsChoice::LargePhotoKb, 2, "1024"},    {SettingsChoice::LargePhotoKb, 3, "3072"},
    };
    // One harness for all cases, so each choice starts from whatever the case before left.
    Harness h;
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(std::string(choice_id(c.choice)) + " " + c.expected);
        h.state->settings().choose(c.choice, c.index);
        EXPECT_EQ(stored(c.choice, h.state->settings().values()), c.expected);
        EXPECT_EQ(selected_option(c.choice, h.state->settings().values()), c.index);
        end_frame(*h.state);
        EXPECT_EQ(stored(c.choice, saved_settings(h)), c.expected);
    }
}

// Paper size is already auto and speed Reliable; index 3 is one past the three paper sizes and 5
// one past the five speeds, so all three calls are ignored.
TEST(SettingsChoices, ChoosingTheSelectedOptionOrNoOptionChangesNothing) {
    Harness h;
    h.state->settings().choose(SettingsChoice::PaperSize, 0);  // "auto" already
    h.state->settings().choose(SettingsChoice::PaperSize, 3);  // past the last option
    h.state->settings().choose(SettingsChoice::Speed, 5);
    EXPECT_FALSE(h.state->settings().take_changed());
    EXPECT_EQ(h.state->settings().values().paper_size, "auto");
    EXPECT_EQ(h.state->settings().values().speed, codes::SpeedChoice::Reliable);
}

// selected_option maps stored values back to a row: text must match an option exactly, so capital
// A4 or an unknown word selects nothing, as does a KB value not offered, while numeric indexes
// past the end select the last option.
TEST(SettingsChoices, StoredValuesTheRowsDoNotOfferShowNoneOrTheLast) {
    struct Case {
        const char* what;
        void (*set)(app::Settings&);
        SettingsChoice choice;
        std::optional<std::size_t> selected;
    };
    const std::vector<Case> cases = {
        {"paper size in the wrong case", [](app::Settings& s) { s.paper_size = "A4"; }, SettingsChoice::PaperSize,
         std::nullopt},
        {"threshold of 750 KB", [](app::Settings& s) { s.large_photo_kb = 750; }, SettingsChoice::LargePhotoKb,
         std::nullopt},
        {"unknown photo mode", [](app::Settings& s) { s.large_photos = app::LargePhotosSetting::from_word("never"); },
         SettingsChoice::LargePhotos, std::nullopt},
        {"unknown speed", [](app::Settings& s) { s.speed = app::SpeedSetting::from_word("warp"); },
         SettingsChoice::Speed, std::nullopt},
        {"size index past Small", [](app::Settings& s) { s.photo_size = 9; }, SettingsChoice::PhotoSize, 3},
        {"quality index past Low", [](app::Settings& s) { s.photo_quality = 200; }, SettingsChoice::PhotoQuality, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        app::Settings settings;
        c.set(settings);
        EXPECT_EQ(selected_option(c.choice, settings), c.selected);
    }
}

// An option's label is joined to its second line with a slash when it has one, so the expected
// lists show both parts.
TEST(SettingsChoices, RowsCarryTheirIdsLabelsAndSecondLines) {
    const auto labels = [](SettingsChoice choice) {
        std::vector<std::string> out;
        for (const ChoiceOption& option : choice_options(choice)) {
            out.push_back(option.second_line.empty() ? option.label : option.label + " / " + option.second_line);
        }
        return out;
    };
    EXPECT_EQ(labels(SettingsChoice::Speed),
              (std::vector<std::string>{"Reliable", "Balanced", "Turbo", "Max", "Custom"}));
    EXPECT_EQ(labels(SettingsChoice::PhotoSize), (std::vector<std::string>{"Original / same pixels", "Large / 2560 px",
                                                                           "Medium / 1600 px", "Small / 1024 px"}));
    EXPECT_EQ(labels(SettingsChoice::LargePhotoKb), (std::vector<std::string>{"300 KB", "500 KB", "1 MB", "3 MB"}));
    EXPECT_EQ(labels(SettingsChoice::LargePhotos),
              (std::vector<std::string>{"Ask each time", "Always make smaller", "Always send original"}));
    const std::vector<std::string> ids = {
        std::string(choice_id(SettingsChoice::Speed)),        std::string(choice_id(SettingsChoice::PaperSize)),
        std::string(choice_id(SettingsChoice::LargePhotos)),  std::string(choice_id(SettingsChoice::PhotoSize)),
        std::string(choice_id(SettingsChoice::PhotoQuality)), std::string(choice_id(SettingsChoice::LargePhotoKb))};
    EXPECT_EQ(ids,
              (std::vector<std::string>{"def-speed", "paper-size", "ph-mode", "ph-def-size", "ph-def-q", "ph-kb"}));
}

// Each case names the Settings flag its switch writes through a pointer to member; setting the
// current value reports nothing, flipping it reports exactly once, and applying saves it.
TEST(SettingsSwitches, EachSwitchSetsItsFlagAndOnlyARealChangeIsReported) {
    struct Case {
        SettingsSwitch which;
        bool app::Settings::*field;
    };
    const std::vector<Case> cases = {{SettingsSwitch::LargerTransfers, &app::Settings::light_raised_cap},
                                     {SettingsSwitch::WifiTransfers, &app::Settings::fast_enabled},
                                     {SettingsSwitch::DecoderDetails, &app::Settings::show_details}};
    Harness h;
    SettingsState& settings = h.state->settings();
    for (const Case& c : cases) {
        const bool before = settings.values().*c.field;
        settings.set_switch(c.which, before);
        EXPECT_FALSE(settings.take_changed());
        settings.set_switch(c.which, !before);
        EXPECT_EQ(settings.values().*c.field, !before);
        EXPECT_EQ(settings.switch_on(c.which), !before);
        EXPECT_TRUE(settings.take_changed());
        EXPECT_FALSE(settings.take_changed());  // the flag lasts one frame
        h.state->apply_settings();
        EXPECT_EQ(saved_settings(h).*c.field, !before);
    }
}

// The Wi-Fi switch takes effect when settings are applied at the frame's end: discovery stops when
// it goes off and runs again when it goes on, and each change is saved.
TEST(SettingsSwitches, WifiSwitchStopsAndRestartsDiscoveryAndSavesEachTime) {
    Harness h;
    ASSERT_TRUE(h.state->wifi().discovery_running());
    h.state->settings().set_switch(SettingsSwitch::WifiTransfers, false);
    end_frame(*h.state);
    EXPECT_FALSE(h.state->wifi().discovery_running());
    EXPECT_FALSE(saved_settings(h).fast_enabled);
    h.state->settings().set_switch(SettingsSwitch::WifiTransfers, true);
    end_frame(*h.state);
    EXPECT_TRUE(h.state->wifi().discovery_running());
    EXPECT_TRUE(saved_settings(h).fast_enabled);
}

// Each asked value is clamped, giving 8 to 20 for the QR version, at least 1 wide, at most 2 tall
// and 4 to 30 codes per second.
TEST(SettingsSliders, ValuesAreClampedToTheirRangesAndKeptWhenAnotherSpeedIsChosen) {
    struct Case {
        ProfileSlider slider;
        int asked;
        int kept;
    };
    const std::vector<Case> cases = {
        {ProfileSlider::QrVersion, 25, 20},
        {ProfileSlider::QrVersion, 3, 8},
        {ProfileSlider::QrVersion, 16, 16},
        {ProfileSlider::Wide, 0, 1},
        {ProfileSlider::Wide, 2, 2},
        {ProfileSlider::Tall, 9, 2},
        {ProfileSlider::CodesPerSecond, 31, 30},
        {ProfileSlider::CodesPerSecond, -5, 4},
        {ProfileSlider::CodesPerSecond, 12, 12},
    };
    Harness h;
    SettingsState& settings = h.state->settings();
    // Index 4 is Custom, the speed whose values these sliders edit.
    settings.choose(SettingsChoice::Speed, 4);
    for (const Case& c : cases) {
        settings.set_slider(c.slider, c.asked);
        EXPECT_EQ(settings.slider_value(c.slider), c.kept);
    }
    // Switching to Balanced still saves the sliders' last values: version 16, a 2 by 2 grid and 12
    // codes per second.
    settings.choose(SettingsChoice::Speed, 1);
    end_frame(*h.state);
    const app::Settings saved = saved_settings(h);
    EXPECT_EQ(saved.speed, codes::SpeedChoice::Balanced);
    EXPECT_EQ(saved.qr_version, 16);
    EXPECT_EQ(saved.grid_w, 2);
    EXPECT_EQ(saved.grid_h, 2);
    EXPECT_EQ(saved.unique_fps, 12);
}

// Each line of the excludes field becomes one name with spaces, tabs and carriage returns trimmed
// and empty lines dropped, while the field keeps the text exactly as typed.
TEST(SettingsExcludes, TheFieldsLinesBecomeTrimmedNamesWithoutEmptyOnes) {
    Harness h;
    SettingsState& settings = h.state->settings();
    settings.edit_excludes("  .cache  \n\n");
    EXPECT_EQ(settings.excludes_text(), "  .cache  \n\n");  // the field keeps what was typed
    EXPECT_EQ(settings.values().extra_excludes, std::vector<std::string>{".cache"});
    EXPECT_TRUE(settings.take_changed());
    settings.edit_excludes("  .cache  \n\n ");  // the same names: nothing to save
    EXPECT_FALSE(settings.take_changed());
    // A CRLF line end, a tab before build and a trailing newline all still give clean names.
    settings.edit_excludes(".cache\r\n*tmp*\n\t build \n");
    EXPECT_EQ(settings.values().extra_excludes, (std::vector<std::string>{".cache", "*tmp*", "build"}));
    end_frame(*h.state);
    EXPECT_EQ(saved_settings(h).extra_excludes, (std::vector<std::string>{".cache", "*tmp*", "build"}));
}

// The name field drops the bar at once but keeps the surrounding spaces, while the stored name is
// trimmed; nothing is reported or saved until finish_name_edit.
TEST(SettingsDeviceName, EditsChangeTheNameAtOnceButOnlyAFinishedUsableNameIsSaved) {
    Harness h;
    SettingsState& settings = h.state->settings();
    const std::string original = settings.values().device_name;
    EXPECT_EQ(settings.name_text(), original);

    settings.edit_name("  Desk|top  ");
    EXPECT_EQ(settings.name_text(), "  Desktop  ");
    EXPECT_EQ(settings.values().device_name, "Desktop");
    EXPECT_FALSE(settings.take_changed());  // not while typing
    EXPECT_EQ(saved_settings(h).device_name, original);
    // Finishing the edit raises the changed flag, so this frame's end saves Desktop.
    settings.finish_name_edit();
    end_frame(*h.state);
    EXPECT_EQ(saved_settings(h).device_name, "Desktop");

    // A cleared field saves nothing and leaves no blank name behind.
    settings.edit_name("   ");
    // A blank field leaves the stored name as it was, and finishing resets the field to that name
    // without reporting a change.
    EXPECT_EQ(settings.values().device_name, "Desktop");
    settings.finish_name_edit();
    EXPECT_FALSE(settings.take_changed());
    EXPECT_EQ(settings.name_text(), "Desktop");
    // Another change forces a save, showing the blank never reached the stored name.
    settings.set_switch(SettingsSwitch::DecoderDetails, true);
    end_frame(*h.state);
    EXPECT_EQ(saved_settings(h).device_name, "Desktop");

    // At most 32 characters, counted as characters, not bytes.
    settings.edit_name(std::string(40, 'x'));
    // Forty x characters are cut to 32.
    EXPECT_EQ(settings.values().device_name, std::string(32, 'x'));
    std::string accented;
    for (int i = 0; i < 40; ++i) accented += "é";
    settings.edit_name(accented);
    // Each é takes two bytes in UTF-8, so 32 of them make 64 bytes: the limit counts characters,
    // not bytes.
    EXPECT_EQ(settings.name_text().size(), 64u);
}

// The automatic paper size follows the region in LANG: US and CA give Letter, DE and 419 give A4,
// and the C locale falls back to A4. Each case builds a SettingsState straight from services with
// its config in a fresh temporary directory.
TEST(SettingsState, AutoPaperSizeFollowsTheRegion) {
    struct Case {
        const char* lang;
        std::string_view here;
    };
    for (const Case& c : {Case{"en_US.UTF-8", "Letter"}, Case{"fr_CA.UTF-8", "Letter"}, Case{"de_DE.UTF-8", "A4"},
                          Case{"es_419.UTF-8", "A4"}, Case{"C", "A4"}}) {
        TempDir config;
        SystemServices services;
        services.environment =
            testing::fake_environment({{"GLINTPOST_CONFIG_DIR", config.path().string()}, {"LANG", c.lang}});
        const SettingsState settings(services);
        EXPECT_EQ(settings.auto_paper_here(), c.here) << c.lang;
    }
}

// Adding a record goes through a job, so drain_events applies it before the count is checked;
// clearing after the question was asked empties the list, withdraws the question and stays on
// Settings with a done status.
TEST(SettingsRecent, ClearingEmptiesTheListAndSaysSo) {
    Harness h;
    RecentRecord record;
    record.title = "notes.txt";
    h.state->recent().add(record);
    h.state->drain_events();  // the recording job's event
    ASSERT_EQ(h.state->recent().items().size(), 1u);
    h.state->open_settings();
    h.state->settings().ask_clear_recent(true);
    h.state->clear_recent();
    EXPECT_TRUE(h.state->recent().items().empty());
    EXPECT_FALSE(h.state->settings().clear_recent_asked());
    EXPECT_EQ(h.state->status(), Status::done("Recent cleared."));
    EXPECT_EQ(h.state->screen(), Screen::SettingsPage);
}

}  // namespace
}  // namespace glint::desktop
