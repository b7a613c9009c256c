/*
 * Tests AppState's screen changes: where Back, Enter and Escape lead from each screen, what
 * leaving a page clears or keeps, the repaint request begin_frame returns, and how dropped files
 * and command-line paths start a preparation. Each case builds a fresh Harness, whose fake
 * services record prepare requests and run jobs at once unless run_jobs is off. The helper reach
 * puts the state on a screen through the calls the pages make, so starting the camera or the codes
 * happens too; the other screens are shown directly.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "state/app_state.hpp"
#include "test_support.hpp"

namespace glint::desktop {
namespace {

using testing::Harness;
using testing::prepared_send;
using testing::to_bytes;

// Whether a Prepared event with a send payload is applied before the screen is reached; the Ready,
// Codes and Wi-Fi cases use it.
enum class Given { Nothing, Prepared };

// Reaches `screen` the way the pages do.
void reach(AppState& state, Screen screen, Given setup) {
    // Applying Prepared first moves the state to Ready, so the switch below starts from there.
    if (setup == Given::Prepared) state.apply_event(Prepared{prepared_send("notes.txt")});
    switch (screen) {
        case Screen::Receive: state.receive().start(); break;
        case Screen::Codes: state.send().start_codes(to_bytes("pack")); break;
        case Screen::SettingsPage: state.open_settings(); break;
        case Screen::HelpPage: state.open_help(std::nullopt); break;
        // Screens reached with no entry call of their own are shown directly.
        default: state.navigation().show(screen); break;
    }
}

TEST(Navigation, BackFollowsTheTable) {
    struct Case {
        const char* name;
        Screen from;
        Given setup;
        Screen after;
    };
    // Each row gives the starting screen, whether a payload was prepared, and the screen Back must
    // lead to; Back on Home leaves it on Home.
    const Case cases[] = {
        {"pick goes home", Screen::Pick, Given::Nothing, Screen::Home},
        {"text entry goes to pick", Screen::TextEntry, Given::Nothing, Screen::Pick},
        {"ready goes to pick", Screen::Ready, Given::Prepared, Screen::Pick},
        {"codes go to ready", Screen::Codes, Given::Prepared, Screen::Ready},
        {"wifi waiting goes to ready", Screen::WifiWaiting, Given::Prepared, Screen::Ready},
        {"wifi sending goes to ready", Screen::WifiSending, Given::Prepared, Screen::Ready},
        {"receive goes home", Screen::Receive, Given::Nothing, Screen::Home},
        {"received goes home", Screen::Received, Given::Nothing, Screen::Home},
        {"unlock goes home", Screen::Unlock, Given::Nothing, Screen::Home},
        {"settings from home goes home", Screen::SettingsPage, Given::Nothing, Screen::Home},
        {"help from home returns home", Screen::HelpPage, Given::Nothing, Screen::Home},
        {"home stays", Screen::Home, Given::Nothing, Screen::Home},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new Harness per case keeps one case's state from leaking into the next.
        Harness h;
        reach(*h.state, c.from, c.setup);
        h.state->go_back();
        EXPECT_EQ(h.state->screen(), c.after);
    }
}

// Enter does the page's main action when it can be done; Escape does what
// Back does, except that it answers a question on the page first.
TEST(Keys, EnterAndEscapeOnEachPage) {
    enum class Key { Enter, Escape };
    struct Case {
        const char* name;
        Screen from;
        Given setup;
        Key key;
        Screen after;
    };
    // In these rows Escape leaves every screen but Home, while Enter stays put during the first
    // pass of the codes, on Receive with no offer, on Settings and on an empty text.
    const Case cases[] = {
        {"Enter on home sends", Screen::Home, Given::Nothing, Key::Enter, Screen::Pick},
        {"Escape on home stays", Screen::Home, Given::Nothing, Key::Escape, Screen::Home},
        {"Enter on ready shows codes", Screen::Ready, Given::Prepared, Key::Enter, Screen::Codes},
        {"Escape on ready goes to pick", Screen::Ready, Given::Prepared, Key::Escape, Screen::Pick},
        {"Enter during the first pass keeps the codes", Screen::Codes, Given::Prepared, Key::Enter, Screen::Codes},
        {"Escape stops the codes", Screen::Codes, Given::Prepared, Key::Escape, Screen::Ready},
        {"Escape leaves receive", Screen::Receive, Given::Nothing, Key::Escape, Screen::Home},
        {"Enter on receive without an offer stays", Screen::Receive, Given::Nothing, Key::Enter, Screen::Receive},
        {"Escape leaves help", Screen::HelpPage, Given::Nothing, Key::Escape, Screen::Home},
        {"Enter on settings does nothing", Screen::SettingsPage, Given::Nothing, Key::Enter, Screen::SettingsPage},
        {"Escape on an empty text goes to pick", Screen::TextEntry, Given::Nothing, Key::Escape, Screen::Pick},
        {"Enter on an empty text stays", Screen::TextEntry, Given::Nothing, Key::Enter, Screen::TextEntry},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        reach(*h.state, c.from, c.setup);
        // Guards the helper: a case whose setup missed its screen would otherwise pass for the
        // wrong reason.
        ASSERT_EQ(h.state->screen(), c.from);
        if (c.key == Key::Enter) {
            h.state->enter_pressed();
        } else {
            h.state->escape_pressed();
        }
        EXPECT_EQ(h.state->screen(), c.after);
        // A key that does nothing says nothing either ("Nothing to send.").
        if (c.after == c.from && c.from != Screen::Receive) {
            EXPECT_TRUE(h.state->status().empty());
        }
    }
}

TEST(Keys, EscapeDropsTheCodes) {
    Harness h;
    reach(*h.state, Screen::Codes, Given::Prepared);
    // code_display is set while the codes run; Escape must drop it, not only change the screen.
    ASSERT_NE(h.state->send().code_display(), nullptr);
    h.state->escape_pressed();
    EXPECT_EQ(h.state->send().code_display(), nullptr);
    EXPECT_EQ(h.state->screen(), Screen::Ready);
}

TEST(Keys, EnterContinuesWithATextAndEscapeCancelsTheClearQuestion) {
    Harness h;
    h.state->navigation().show(Screen::TextEntry);
    h.state->send().set_composed_text("a note");
    h.state->enter_pressed();
    // Enter with a text starts preparing it, which shows as a Busy status rather than a change of
    // screen.
    EXPECT_EQ(h.state->status().kind, StatusClass::Busy) << "the text is being prepared";

    Harness s;
    s.state->open_settings();
    // With the clear-recent question open, the first Escape only answers it and stays on Settings;
    // the second does what Back does.
    s.state->settings().ask_clear_recent(true);
    s.state->escape_pressed();
    EXPECT_FALSE(s.state->settings().clear_recent_asked());
    EXPECT_EQ(s.state->screen(), Screen::SettingsPage);
    s.state->escape_pressed();
    EXPECT_EQ(s.state->screen(), Screen::Home);
}

TEST(Keys, EnterUnlocks) {
    Harness h;
    // With run_jobs off the unlock job never runs, so unlock_busy stays true after the second
    // Enter.
    h.fake->run_jobs = false;
    // A 100-byte buffer beginning with these bytes is what finish_received sends to Unlock here.
    Bytes sealed = to_bytes("GPSL");
    sealed.resize(100, 0);
    h.state->finish_received(sealed, app::TransferMethod::Codes);
    ASSERT_EQ(h.state->screen(), Screen::Unlock);
    h.state->enter_pressed();
    // Enter with no password typed asks for one instead of starting a job.
    EXPECT_EQ(h.state->receive().unlock_message(), "Enter the password.");
    h.state->receive().set_unlock_password("right");
    h.state->enter_pressed();
    EXPECT_TRUE(h.state->receive().unlock_busy());
}

// "Recent cleared." does not follow the user to Help minutes later; a
// failure that still matters does.
TEST(Navigation, HelpAndSettingsLeaveADoneNoticeBehind) {
    // Each status paired with whether it must survive opening Help or Settings: only the Done kind
    // is cleared.
    const std::pair<Status, bool> cases[] = {
        {Status::done("Recent cleared."), false},
        {Status::error("Could not open: damaged."), true},
        {Status::busy("Preparing…"), true},
    };
    for (const auto& [status, kept] : cases) {
        SCOPED_TRACE(status.text);
        for (const bool help : {true, false}) {
            Harness h;
            h.state->navigation().set_status(status);
            if (help) {
                h.state->open_help(std::nullopt);
            } else {
                h.state->open_settings();
            }
            EXPECT_EQ(h.state->status().empty(), !kept);
        }
    }
}

TEST(Navigation, BackFromReadyClearsThePasswordInputs) {
    Harness h;
    reach(*h.state, Screen::Ready, Given::Prepared);
    // All three password inputs are set so that each reset after Back can be seen.
    h.state->send().set_typed_password("secret");
    h.state->send().set_password_on(true);
    h.state->send().set_show_password(true);
    h.state->go_back();
    EXPECT_TRUE(h.state->send().typed_password().empty());
    EXPECT_FALSE(h.state->send().password_on());
    EXPECT_FALSE(h.state->send().show_password());
    EXPECT_TRUE(h.state->send().prepared().has_value());  // still there for the next Ready
}

TEST(Navigation, BackFromCodesDropsTheCodesAndFromWifiCancels) {
    Harness h;
    reach(*h.state, Screen::Codes, Given::Prepared);
    h.state->go_back();
    EXPECT_EQ(h.state->send().codes_payload(), nullptr);

    Harness wifi;
    reach(*wifi.state, Screen::WifiWaiting, Given::Prepared);
    // After Back the "ticket" texture must be gone, along with a cancel request to the Wi-Fi side.
    wifi.state->textures().add("ticket");
    wifi.state->go_back();
    EXPECT_TRUE(wifi.state->wifi().cancel_requested());
    EXPECT_FALSE(wifi.state->textures().contains("ticket"));
}

TEST(Navigation, SettingsReturnsToReadyOnlyWhileAPayloadExists) {
    Harness h;
    reach(*h.state, Screen::Ready, Given::Prepared);
    h.state->open_settings();
    h.state->go_back();
    EXPECT_EQ(h.state->screen(), Screen::Ready);

    Harness gone;
    reach(*gone.state, Screen::Ready, Given::Prepared);
    gone.state->open_settings();
    // go_home drops the payload, so Settings opened afterwards has no Ready to return to and Back
    // leads Home.
    gone.state->go_home();
    gone.state->open_settings();
    gone.state->go_back();
    EXPECT_EQ(gone.state->screen(), Screen::Home);
}

TEST(Navigation, HelpRemembersWhereItWasOpened) {
    Harness h;
    reach(*h.state, Screen::Ready, Given::Prepared);
    h.state->open_help("speeds");
    // A second open_help while Help is shown only changes the requested topic; help_return keeps
    // the screen Help was first opened from.
    h.state->open_help("password");  // already on Help: the return stays Ready
    EXPECT_EQ(h.state->navigation().help_return(), Screen::Ready);
    EXPECT_EQ(h.state->help().topic(), "password");
    // Reopening "speeds" does not move it: opened() keeps first-opened order without duplicates.
    h.state->open_help("speeds");
    EXPECT_EQ((std::vector<std::string>{"speeds", "password"}), h.state->help().opened());
    h.state->go_back();
    EXPECT_EQ(h.state->screen(), Screen::Ready);
}

TEST(Navigation, BackFromHelpOpenedOnReceiveRestartsReceiving) {
    Harness h;
    h.state->receive().start();
    // Opening Help from Receive stops the receive loop; Back to Receive starts it again.
    h.state->open_help("reading");  // the Receive page's "?"
    EXPECT_FALSE(h.state->receive().receiving());
    EXPECT_TRUE(h.state->help().is_open("reading"));
    h.state->go_back();
    EXPECT_EQ(h.state->screen(), Screen::Receive);
    EXPECT_TRUE(h.state->receive().receiving());
}

TEST(Navigation, HelpFromSettingsReturnsToSettings) {
    Harness h;
    h.state->open_settings();
    h.state->open_help(std::nullopt);
    h.state->go_back();
    EXPECT_EQ(h.state->screen(), Screen::SettingsPage);
}

TEST(Navigation, SettingsStopsReceiving) {
    Harness h;
    h.state->receive().start();
    // Settings must stop the receive loop, not only hide it.
    h.state->open_settings();
    EXPECT_FALSE(h.state->receive().receiving());
}

TEST(Navigation, HomeResetClearsTheTransferState) {
    Harness h;
    reach(*h.state, Screen::Ready, Given::Prepared);
    h.state->send().set_typed_password("secret");
    h.state->textures().add("send-preview");
    h.state->textures().add("qr-grid");
    // Codes started on top of Ready, plus textures and a status, so go_home has each kind of state
    // to clear.
    h.state->send().start_codes(to_bytes("pack"));
    h.state->navigation().set_status(Status::done("Copied."));
    h.state->go_home();
    EXPECT_EQ(h.state->screen(), Screen::Home);
    EXPECT_FALSE(h.state->send().prepared().has_value());
    EXPECT_EQ(h.state->send().codes_payload(), nullptr);
    EXPECT_TRUE(h.state->send().typed_password().empty());
    EXPECT_TRUE(h.state->status().empty());
    EXPECT_TRUE(h.state->wifi().cancel_requested());
    EXPECT_TRUE(h.state->textures().empty());
    // cancel_requested stays set for the old transfer, while a flag made afterwards by
    // new_cancel_flag starts false, so the next transfer does not begin cancelled.
    EXPECT_FALSE(h.state->wifi().new_cancel_flag()->load());
}

TEST(FrameLoop, RepaintFollowsTheScreenAndTheJobs) {
    struct Case {
        const char* name;
        std::function<void(AppState&)> setup;
        RepaintRequest expected;
    };
    // Codes repaint every frame, Receive and Wi-Fi sending every 0.015 s, Wi-Fi waiting and any
    // Busy status every 0.1 s; the status kind, not its words, decides, and anything else waits
    // for input.
    const Case cases[] = {
        {"idle home waits for input", [](AppState&) {}, RepaintRequest::on_input()},
        {"codes draw continuously", [](AppState& s) { s.send().start_codes(to_bytes("p")); },
         RepaintRequest::immediately()},
        {"receive polls every 15 ms", [](AppState& s) { s.receive().start(); }, RepaintRequest::after(0.015)},
        {"wifi sending polls every 15 ms", [](AppState& s) { s.navigation().show(Screen::WifiSending); },
         RepaintRequest::after(0.015)},
        {"wifi waiting polls every 100 ms", [](AppState& s) { s.navigation().show(Screen::WifiWaiting); },
         RepaintRequest::after(0.1)},
        {"a busy notice polls every 100 ms", [](AppState& s) { s.navigation().set_status(Status::busy("Preparing…")); },
         RepaintRequest::after(0.1)},
        // The kind decides, not the words.
        {"a reworded busy notice polls too",
         [](AppState& s) { s.navigation().set_status(Status::busy("Getting the files ready")); },
         RepaintRequest::after(0.1)},
        {"a notice that only reads like preparing does not poll",
         [](AppState& s) { s.navigation().set_status(Status::error("Preparing failed")); }, RepaintRequest::on_input()},
        {"a finished notice does not poll", [](AppState& s) { s.navigation().set_status(Status::done("Copied.")); },
         RepaintRequest::on_input()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        c.setup(*h.state);
        EXPECT_EQ(h.state->begin_frame({}), c.expected);
    }
}

TEST(FrameLoop, ABusyJobKeepsPollingUntilItsEventArrives) {
    Harness h;
    h.state->apply_event(Prepared{prepared_send("a")});
    // With run_jobs off, start_paper only queues its job until run_queued runs it.
    h.fake->run_jobs = false;
    h.state->send().start_paper(to_bytes("p"), false);
    // Clearing the status leaves the busy job as the only reason to poll every 0.1 s.
    h.state->navigation().clear_status();
    EXPECT_EQ(h.state->begin_frame({}), RepaintRequest::after(0.1));
    h.run_queued();
    // The page is made; recording the send in Recent is a job of its own.
    EXPECT_EQ(h.state->begin_frame({}), RepaintRequest::after(0.1));
    h.run_queued();
    // This frame takes in the finished jobs' events; only the frame after it has nothing busy left
    // and waits for input.
    h.state->begin_frame({});
    EXPECT_EQ(h.state->begin_frame({}), RepaintRequest::on_input());
}

TEST(FrameLoop, DroppedFilesStartASendOnlyOnSomeScreens) {
    testing::TempDir files;
    const auto folder = files.path() / "album";
    std::filesystem::create_directories(folder);
    std::ofstream(files.path() / "a.txt") << "a";

    struct Case {
        Screen screen;
        bool starts;
    };
    // Drops start a send on Home, Pick, Ready and Received and are ignored on every other screen
    // listed.
    const Case cases[] = {{Screen::Home, true},          {Screen::Pick, true},        {Screen::Ready, true},
                          {Screen::Received, true},      {Screen::Codes, false},      {Screen::Receive, false},
                          {Screen::SettingsPage, false}, {Screen::HelpPage, false},   {Screen::TextEntry, false},
                          {Screen::Unlock, false},       {Screen::WifiWaiting, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.screen));
        Harness h;
        h.state->navigation().show(c.screen);
        FrameInput input;
        // The empty entry is skipped, so the request holds only the folder and, as a single
        // folder, sets single_is_folder.
        input.dropped_files = {std::nullopt, folder};
        h.state->begin_frame(input);
        ASSERT_EQ(h.fake->prepare_requests.size(), c.starts ? 1u : 0u);
        if (c.starts) {
            EXPECT_EQ(h.fake->prepare_requests[0].paths, std::vector<std::filesystem::path>{folder});
            EXPECT_TRUE(h.fake->prepare_requests[0].single_is_folder);
            EXPECT_EQ(h.state->screen(), Screen::Pick);
            EXPECT_EQ(h.state->status(), Status::busy("Preparing…"));
        }
    }
}

TEST(FrameLoop, CommandLinePathsStartPreparingAtOnce) {
    testing::TempDir files;
    const auto folder = files.path() / "album";
    std::filesystem::create_directories(folder);
    std::ofstream(files.path() / "a.txt") << "a";
    std::ofstream(files.path() / "b.txt") << "b";

    // A Harness given paths treats them as command-line paths: preparing starts before any frame,
    // on Pick with a Busy status.
    Harness one_folder({folder});
    EXPECT_EQ(one_folder.state->screen(), Screen::Pick);
    EXPECT_EQ(one_folder.state->status(), Status::busy("Preparing…"));
    ASSERT_EQ(one_folder.fake->prepare_requests.size(), 1u);
    EXPECT_TRUE(one_folder.fake->prepare_requests[0].single_is_folder);

    Harness two_files({files.path() / "a.txt", files.path() / "b.txt"});
    ASSERT_EQ(two_files.fake->prepare_requests.size(), 1u);
    EXPECT_FALSE(two_files.fake->prepare_requests[0].single_is_folder);
    EXPECT_EQ(two_files.fake->prepare_requests[0].paths.size(), 2u);

    // A path that does not exist is still requested, and is not taken for a folder.
    Harness missing({files.path() / "no such thing"});
    EXPECT_FALSE(missing.fake->prepare_requests.at(0).single_is_folder);

    // A pack file (what a double-click on a .gppk runs) is a path to send like
    // any other: prepared for Ready, not opened as something received.
    const auto pack = files.path() / "notes.gppk";
    std::ofstream(pack) << "GPPK\x01 a pack";
    Harness pack_file({pack});
    EXPECT_EQ(pack_file.state->screen(), Screen::Pick);
    EXPECT_EQ(pack_file.state->status(), Status::busy("Preparing…"));
    ASSERT_EQ(pack_file.fake->prepare_requests.size(), 1u);
    EXPECT_EQ(pack_file.fake->prepare_requests[0].paths, std::vector<std::filesystem::path>{pack});
    EXPECT_FALSE(pack_file.fake->prepare_requests[0].single_is_folder);
    // One frame takes in the fake's Prepared result and shows Ready; nothing is recorded as
    // received.
    pack_file.state->begin_frame({});
    EXPECT_EQ(pack_file.state->screen(), Screen::Ready);
    EXPECT_TRUE(pack_file.fake->recorded.empty());

    // With no paths the state starts on Home and asks for nothing.
    Harness none;
    EXPECT_EQ(none.state->screen(), Screen::Home);
    EXPECT_TRUE(none.fake->prepare_requests.empty());
}

TEST(FrameLoop, TextWithNothingButWhiteSpaceIsNotPrepared) {
    Harness h;
    h.state->navigation().show(Screen::TextEntry);
    // Spaces, a newline and a tab count as empty text: an error status and no change of screen.
    h.state->send().set_composed_text(" \n\t ");
    h.state->send().start_prepare_text();
    EXPECT_EQ(h.state->status(), Status::error("Nothing to send."));
    EXPECT_EQ(h.state->screen(), Screen::TextEntry);
}

TEST(FrameLoop, RefreshRateIsRoundedAndClamped) {
    struct Case {
        double mean;
        std::uint32_t rate;
    };
    // refresh_rate_from_mean turns a mean frame time into a rate rounded to the nearest whole
    // number and held between 30 and 240: 1/144 s gives 144, 0.0167 s gives 59.9 and so 60, 0.05 s
    // gives 20 and is raised to 30, and 0.002 s gives 500 and is cut to 240.
    const Case cases[] = {{0.0, 240},       {0.001, 240}, {0.002, 240}, {1.0 / 144, 144},
                          {1.0 / 59.7, 60}, {0.0167, 60}, {0.05, 30},   {1.0, 30}};
    for (const auto& c : cases) EXPECT_EQ(refresh_rate_from_mean(c.mean), c.rate) << c.mean;
}

TEST(FrameLoop, CodesScreenMeasuresTheDisplayEvery45Frames) {
    Harness h;
    h.state->send().start_codes(to_bytes("p"));
    FrameInput input;
    // Frames of 1/144 s; display_rate reads 60 before any measurement.
    input.frame_seconds = 1.0 / 144;
    // 44 frames leave the rate at 60; the 45th takes the measurement and gives 144.
    for (int i = 0; i < 44; ++i) h.state->begin_frame(input);
    EXPECT_EQ(h.state->send().display_rate(), 60u);
    h.state->begin_frame(input);
    EXPECT_EQ(h.state->send().display_rate(), 144u);
}

}  // namespace
}  // namespace glint::desktop
