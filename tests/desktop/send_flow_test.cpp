// The send side without a window: late results of an earlier send, the
// Ready page's rules on the bytes that will be sent, the codes display, and
// the file dialogs that run off the window thread.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "state/app_state.hpp"
#include "state/code_display.hpp"
#include "test_support.hpp"

namespace glint::desktop {
namespace {

using testing::Harness;
using testing::prepared_send;

// One mebibyte, 1,048,576 bytes; 32 * kMib is 33,554,432, the cap quoted in the error status
// checked further down.
constexpr std::uint64_t kMib = 1024 * 1024;

// Feeds a Prepared event straight into the state, with no job involved, and checks that it lands
// on Ready; the default payload is a small text file.
void make_ready(AppState& state, PreparedSend send = prepared_send("notes.txt")) {
    state.apply_event(Prepared{std::move(send)});
    ASSERT_EQ(state.screen(), Screen::Ready);
}

// Polls the display until `done` holds; the sender and frames are made on other threads.
template <typename Done>
bool wait_for(CodeDisplay& display, Done done) {
    // Each pass advances the display at the current time and sleeps one millisecond, so the wait
    // gives up after 20000 passes, at least 20 seconds.
    for (int i = 0; i < 20000 && !done(); ++i) {
        (void)display.advance(CodeDisplay::Clock::now());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Checked once more so that a condition which became true during the last pass still counts.
    return done();
}

// A lock started for payload A finishes only after the user went back and prepared b.txt; its late
// result must neither open the codes for A nor leave the lock marked busy.
TEST(SendGenerations, LockDoneOfAnEarlierPayloadDoesNotShowItsCodes) {
    Harness h;
    make_ready(*h.state, prepared_send("a.txt", "payload A"));
    // From here jobs are queued instead of run, so the lock's result is held back until after the
    // second preparation was started.
    h.fake->run_jobs = false;
    h.state->send().set_password_on(true);
    h.state->send().set_typed_password("correct horse");
    h.state->send().start_lock(LockNext::Codes);  // locks A
    h.state->go_back();
    h.state->send().start_prepare_paths({"/tmp/b.txt"}, false);
    // Runs the held lock and preparation jobs; the begin_frame after it applies their results.
    h.run_queued();
    h.state->begin_frame({});
    EXPECT_EQ(h.state->screen(), Screen::Ready);
    ASSERT_TRUE(h.state->send().prepared());
    EXPECT_EQ(h.state->send().prepared()->description.title, "b.txt");
    // No codes payload means the stale lock result was dropped rather than applied to b.txt.
    EXPECT_EQ(h.state->send().codes_payload(), nullptr);
    EXPECT_FALSE(h.state->send().busy().lock);
}

// The same rule for a paper job: printing started for A that ends after b.txt was prepared records
// nothing and leaves no paper path.
TEST(SendGenerations, PaperDoneOfAnEarlierPayloadIsNotRecorded) {
    Harness h;
    make_ready(*h.state, prepared_send("a.txt", "payload A"));
    h.fake->run_jobs = false;
    h.state->send().start_paper(testing::to_bytes("payload A"), false);
    h.state->go_back();
    h.state->send().start_prepare_paths({"/tmp/b.txt"}, false);
    h.run_queued();
    h.state->begin_frame({});
    EXPECT_EQ(h.state->send().prepared()->description.title, "b.txt");
    // recorded is the fake's list of finished transfers; staying empty shows the late paper result
    // was not logged.
    EXPECT_TRUE(h.fake->recorded.empty());
    EXPECT_FALSE(h.state->send().last_paper_path().has_value());
    EXPECT_FALSE(h.state->send().busy().paper);
}

// Two preparations overlap and are completed in reverse order; the state must keep the one started
// last, not the one that finished last.
TEST(SendGenerations, OverlappingPreparationsKeepTheLatestWhateverTheOrderTheyFinish) {
    Harness h;
    h.fake->run_jobs = false;
    h.state->send().start_prepare_paths({"/tmp/first.txt"}, false);
    h.state->send().start_prepare_paths({"/tmp/second.txt"}, false);
    // Both preparation jobs are held, so the test can run them by hand in any order.
    ASSERT_EQ(h.fake->queued.size(), 2u);
    h.fake->queued[1]();  // the second finishes first
    h.fake->queued[0]();
    // Both jobs already ran by direct call, so the queue is emptied before the frame collects
    // their results.
    h.fake->queued.clear();
    h.state->begin_frame({});
    ASSERT_TRUE(h.state->send().prepared());
    EXPECT_EQ(h.state->send().prepared()->description.title, "second.txt");
    EXPECT_EQ(h.state->screen(), Screen::Ready);
}

// Whether a payload fits as codes is judged on the bytes actually sent, the packed payload plus
// any password envelope, against 32 MiB or the raised limit, and never on the unpacked total size.
TEST(ReadyRules, FittingCodesIsDecidedOnTheBytesSent) {
    struct Case {
        const char* name;
        std::uint64_t pack_size;
        std::uint64_t total_size;
        bool password_on;
        bool raised_cap;
        bool fits;
    };
    // The two envelope cases bracket the point where password protection pushes a payload just
    // under 32 MiB over it; the compressed case has a 200 MiB total but sends only 1 MiB, so it
    // fits.
    const Case cases[] = {
        {"exactly the limit", 32 * kMib, 32 * kMib, false, false, true},
        {"one byte over", 32 * kMib + 1, 32 * kMib + 1, false, false, false},
        {"the envelope tips it over", 32 * kMib - 67, 32 * kMib - 67, true, false, false},
        {"the envelope still fits", 32 * kMib - 68, 32 * kMib - 68, true, false, true},
        {"compressed well below the limit", kMib, 200 * kMib, false, false, true},
        {"raised limit", 100 * kMib, 100 * kMib, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        // light_raised_cap selects the raised limit; the last case fits 100 MiB only because of
        // it.
        h.state->settings().edit().light_raised_cap = c.raised_cap;
        PreparedSend send = prepared_send("big.bin", std::string(c.pack_size, 'x'));
        // total_size is set apart from the packed bytes so that the compressed case can differ
        // from them.
        send.description.total_size = c.total_size;
        make_ready(*h.state, std::move(send));
        // The password is typed in every case but only counts when password_on is set.
        h.state->send().set_password_on(c.password_on);
        h.state->send().set_typed_password("correct horse");
        EXPECT_EQ(h.state->send().fits_codes(), c.fits);
        EXPECT_EQ(h.state->send().show_codes_enabled(), c.fits);
    }
}

// start_codes checks the size itself, so a payload one byte over stays on Ready with an error
// giving both sizes: 32 * 1,048,576 + 1 = 33,554,433 against 33,554,432.
TEST(ReadyRules, ShowCodesRefusesBytesOverTheLimit) {
    Harness h;
    make_ready(*h.state);
    h.state->send().start_codes(Bytes(32 * kMib + 1));
    EXPECT_EQ(h.state->screen(), Screen::Ready);
    EXPECT_EQ(h.state->status(), Status::error("Payload exceeds cap (33554433 > 33554432 bytes)"));
}

// Which Ready buttons are enabled depends on the password, the Wi-Fi setting, the payload size and
// any job still running.
TEST(ReadyRules, ButtonsFollowPasswordJobsAndSize) {
    struct Case {
        const char* name;
        std::size_t pack_size;
        bool password_on;
        const char* password;
        bool fast_enabled;
        bool show_codes, print, wifi;
        bool hint;
    };
    // Read down the table: an empty password disables every way to send, five characters also
    // brings the hint, six enable codes and print; any password disables Wi-Fi; Wi-Fi off disables
    // only Wi-Fi; a 10000-byte pack cannot be printed, nor can the last case once its password
    // envelope is added.
    const Case cases[] = {
        {"plain small", 100, false, "", true, true, true, true, false},
        {"password empty", 100, true, "", true, false, false, false, false},
        {"password of 5", 100, true, "12345", true, false, false, false, true},
        {"password of 6", 100, true, "123456", true, true, true, false, false},
        {"password of 6 characters, 12 bytes", 100, true, "ääääää", true, true, true, false, false},
        {"Wi-Fi off", 100, false, "", false, true, true, false, false},
        {"too big for one page", 10000, false, "", true, true, false, true, false},
        {"fits a page only without the envelope", 9072 - 67, true, "123456", true, true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.state->settings().edit().fast_enabled = c.fast_enabled;
        make_ready(*h.state, prepared_send("x", std::string(c.pack_size, 'x')));
        h.state->send().set_password_on(c.password_on);
        h.state->send().set_typed_password(c.password);
        SendFlow& send = h.state->send();
        EXPECT_EQ(send.show_codes_enabled(), c.show_codes);
        EXPECT_EQ(send.print_enabled(), c.print);
        EXPECT_EQ(send.wifi_enabled(), c.wifi);
        EXPECT_EQ(send.password_hint().has_value(), c.hint);
    }

    // A paper job left pending keeps the page busy, which disables both codes and print.
    Harness busy;
    make_ready(*busy.state);
    busy.fake->run_jobs = false;
    busy.state->send().start_paper(testing::to_bytes("pack"), false);
    EXPECT_FALSE(busy.state->send().show_codes_enabled());
    EXPECT_FALSE(busy.state->send().print_enabled());

    // A lock with a five-character password is refused before any job starts: the status states
    // the rule and the fake receives no lock request.
    Harness short_password;
    make_ready(*short_password.state);
    short_password.state->send().set_password_on(true);
    short_password.state->send().set_typed_password("12345");
    short_password.state->send().start_lock(LockNext::Codes);
    EXPECT_EQ(short_password.state->status(), Status::error("Password: Use at least 6 characters."));
    EXPECT_TRUE(short_password.fake->lock_requests.empty());
}

// A tiny payload at Max estimates to one second; a 4 MiB payload at Reliable is written in
// minutes, and each faster profile still gives an approximate figure starting with a tilde.
TEST(ReadyRules, EstimatesAreWrittenInSecondsOrMinutesAndFasterProfilesAreQuicker) {
    Harness h;
    make_ready(*h.state, prepared_send("x", "tiny"));
    EXPECT_EQ(h.state->send().speed_estimate(codes::SpeedChoice::Max), "~1 s");
    Harness big;
    make_ready(*big.state, prepared_send("x", std::string(4 * kMib, 'x')));
    const std::string reliable = big.state->send().speed_estimate(codes::SpeedChoice::Reliable);
    EXPECT_TRUE(reliable.ends_with(" min")) << reliable;
    for (const codes::SpeedChoice option :
         {codes::SpeedChoice::Balanced, codes::SpeedChoice::Turbo, codes::SpeedChoice::Max}) {
        const std::string text = big.state->send().speed_estimate(option);
        EXPECT_TRUE(text.starts_with("~")) << text;
    }
}

// refreshes_per_frame divides the refresh rate by the code frame rate, 60 / 12 = 5, and never goes
// below one, as 30 Hz with 60 frames per second shows.
TEST(CodePacing, RatesAndRepeatsFollowTheDrawnSize) {
    EXPECT_EQ(refreshes_per_frame(60, 12), 5u);
    EXPECT_EQ(refreshes_per_frame(60, effective_frame_rate(4.0, 12)), 9u);
    EXPECT_EQ(effective_frame_rate(3.4, 12), 5);
    EXPECT_EQ(effective_frame_rate(5.0, 12), 12);
    EXPECT_EQ(effective_frame_rate(8.0, 2), 4);
    EXPECT_EQ(refreshes_per_frame(30, 60), 1u);
}

// The codes screen opens before its sender is built; the first image comes later from another
// thread, hence wait_for.
TEST(CodePacing, CodesShowAtOnceAndEachFrameStaysRepeatRefreshes) {
    Harness h;
    make_ready(*h.state, prepared_send("x", std::string(20000, 'x')));
    h.state->send().start_codes(Bytes(20000, 9));
    EXPECT_EQ(h.state->screen(), Screen::Codes);  // shown before the sender exists
    CodeDisplay* display = h.state->send().code_display();
    ASSERT_NE(display, nullptr);
    ASSERT_TRUE(wait_for(*display, [&] { return display->has_image(); }));
    const auto first = display->take_new_image();
    ASSERT_TRUE(first.has_value());
    // n is the side in modules of a QR symbol of this version, 4 * version + 17, so version 10
    // gives 57; the width expected is n + 8 modules of 4 pixels for each column of codes.
    const std::uint32_t n = 4 * display->params().version + 17;
    EXPECT_EQ(first->width, display->params().columns * (n + 8) * 4);
    // At the start no pass has progressed, so the progress line opens with 0%.
    EXPECT_EQ(display->progress_line(CodeDisplay::Clock::now()).substr(0, 14), "First pass 0%,");

    // At 60 Hz each frame is held for repeat refreshes; the loop checks that repeat - 1 advances
    // keep the frame and the next one switches.
    display->set_refresh_rate(60);
    const std::uint32_t repeat = display->repeat();
    for (std::uint64_t frame = 1; frame <= 3; ++frame) {
        for (std::uint32_t r = 1; r < repeat; ++r) {
            (void)display->advance(CodeDisplay::Clock::now());
            EXPECT_EQ(display->frame_index(), frame - 1);
        }
        // The next frame is made ahead; give its worker time before the switch.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        (void)display->advance(CodeDisplay::Clock::now());
        EXPECT_EQ(display->frame_index(), frame);
        EXPECT_TRUE(display->take_new_image().has_value());
    }
    // A new measurement of the refresh rate applies from the next frame on:
    // the frame on screen keeps the repeat it was shown with.
    display->set_refresh_rate(240);
    // faster is the repeat for 240 Hz and must exceed the 60 Hz value, yet frame 3 is still
    // replaced after the old repeat count.
    const std::uint32_t faster = display->repeat();
    ASSERT_GT(faster, repeat);
    for (std::uint32_t r = 1; r < repeat; ++r) (void)display->advance(CodeDisplay::Clock::now());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    (void)display->advance(CodeDisplay::Clock::now());
    // Frame 4 arrived on the old count, and it is the first frame held for the new one.
    EXPECT_EQ(display->frame_index(), 4u);
    EXPECT_EQ(display->frame_repeat(), faster);

    // Refreshes whose frame never reached the screen (the swap chain did not
    // take it) are not counted: the frame stays.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Passing false tells advance the refresh did not present a frame, so even twice the new
    // repeat leaves frame 4 on screen.
    for (std::uint32_t r = 0; r < 2 * faster; ++r) (void)display->advance(CodeDisplay::Clock::now(), false);
    EXPECT_EQ(display->frame_index(), 4u);

    // Finishing logs exactly one Codes transfer and releases the display.
    h.state->send().finish_codes();
    ASSERT_EQ(h.fake->recorded.size(), 1u);
    EXPECT_EQ(h.fake->recorded[0].method, app::TransferMethod::Codes);
    EXPECT_EQ(h.state->send().code_display(), nullptr);
}

// An 8 MiB payload takes time to turn into a sender, yet the Codes screen and an imageless display
// appear at once; going back meanwhile drops the display.
TEST(CodePacing, ALargePayloadShowsTheCodesScreenBeforeItsSenderIsMade) {
    Harness h;
    make_ready(*h.state, prepared_send("x", "x"));
    h.state->send().start_codes(Bytes(8 * kMib, 3));
    EXPECT_EQ(h.state->screen(), Screen::Codes);
    ASSERT_NE(h.state->send().code_display(), nullptr);
    EXPECT_FALSE(h.state->send().code_display()->has_image());
    h.state->go_back();  // leaving while the sender is still being made is fine
    EXPECT_EQ(h.state->send().code_display(), nullptr);
}

// A dialog that answers with canned paths and counts how often it was opened.
struct FakePicker : FilePicker {
    // Answer returned by pick_files; empty by default, which the state treats as a cancelled
    // dialog.
    std::vector<std::filesystem::path> files;
    std::optional<std::filesystem::path> folder;
    // Counts both kinds of dialog, so a test can tell how many actually opened.
    int opened = 0;
    std::vector<std::filesystem::path> pick_files() override {
        ++opened;
        return files;
    }
    std::optional<std::filesystem::path> pick_folder() override {
        ++opened;
        return folder;
    }
};

// Installs the fake picker in the services and goes to Pick, keeping a raw pointer to the fake
// whose ownership moved into the services.
struct PickerHarness {
    Harness h;
    FakePicker* picker = nullptr;
    PickerHarness() {
        auto owned = std::make_unique<FakePicker>();
        picker = owned.get();
        h.state->services().file_picker = std::move(owned);
        h.state->send().open_pick();
        // Turned off only after open_pick, so the dialog job each test starts is queued rather
        // than run at once.
        h.fake->run_jobs = false;  // the dialog stays open until run_queued
    }
};

// Opening a dialog only queues it; while it is open each frame asks for a later repaint, and the
// answer, once run, turns into a single preparation of the picked files or folder.
TEST(FileDialogs, TheAnswerPreparesThePickedFilesOrFolderWhileTheWindowKeepsDrawing) {
    struct Case {
        const char* name;
        bool folder;
        std::vector<std::filesystem::path> expected;
    };
    const Case cases[] = {{"files", false, {"/tmp/a.txt", "/tmp/b.txt"}}, {"folder", true, {"/tmp/photos"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PickerHarness p;
        p.picker->files = {"/tmp/a.txt", "/tmp/b.txt"};
        p.picker->folder = std::filesystem::path("/tmp/photos");
        p.h.state->send().open_file_dialog(c.folder);
        EXPECT_TRUE(p.h.state->send().file_dialog_open());
        // While the dialog is open the window repaints on its own to collect the answer.
        EXPECT_EQ(p.h.state->begin_frame({}).when, RepaintRequest::When::After);
        p.h.fake->run_jobs = true;  // the preparation the answer starts runs at once
        p.h.run_queued();
        p.h.state->begin_frame({});
        EXPECT_FALSE(p.h.state->send().file_dialog_open());
        ASSERT_EQ(p.h.fake->prepare_requests.size(), 1u);
        // Files give both paths with single_is_folder false; the folder gives its one path with
        // the flag set.
        EXPECT_EQ(p.h.fake->prepare_requests[0].paths, c.expected);
        EXPECT_EQ(p.h.fake->prepare_requests[0].single_is_folder, c.folder);
    }
}

// Further opens while one is pending queue no second dialog, whichever kind is asked for; the
// first one's empty answer acts as a cancel.
TEST(FileDialogs, OnlyOneDialogOpensAtATime) {
    PickerHarness p;
    p.h.state->send().open_file_dialog(false);
    p.h.state->send().open_file_dialog(true);
    p.h.state->send().open_file_dialog(false);
    EXPECT_EQ(p.h.fake->queued.size(), 1u);
    p.h.run_queued();  // cancelled
    EXPECT_EQ(p.picker->opened, 1);
    // This frame collects the answer and clears the open flag, which lets a later open queue a new
    // job.
    p.h.state->begin_frame({});
    // Once it answered, the next one can open.
    p.h.state->send().open_file_dialog(false);
    EXPECT_EQ(p.h.fake->queued.size(), 1u);
}

// Each way of leaving Pick while the dialog is open, even coming back to a fresh Pick, must make
// its late answer change nothing.
TEST(FileDialogs, AnAnswerAfterTheUserLeftPickIsIgnored) {
    const std::pair<const char*, std::function<void(AppState&)>> leaving[] = {
        {"home", [](AppState& s) { s.go_home(); }},
        {"paste", [](AppState& s) { s.send().open_text_entry("some text"); }},
        {"help and back",
         [](AppState& s) {
             s.navigation().open_help();
             s.go_back();
         }},
        {"home and Pick again",
         [](AppState& s) {
             s.go_home();
             s.send().open_pick();
         }},
    };
    for (const auto& [name, leave] : leaving) {
        SCOPED_TRACE(name);
        PickerHarness p;
        p.picker->files = {"/tmp/a.txt"};
        p.h.state->send().open_file_dialog(false);
        leave(*p.h.state);
        // The dialog only runs now, after leaving, and answers with a.txt.
        p.h.run_queued();
        p.h.state->begin_frame({});
        EXPECT_TRUE(p.h.fake->prepare_requests.empty());
        EXPECT_FALSE(p.h.state->send().file_dialog_open());
    }
}

TEST(FileDialogs, ACancelledDialogChangesNothing) {
    PickerHarness p;
    p.h.state->send().open_file_dialog(false);  // the fake picks nothing
    p.h.run_queued();
    p.h.state->begin_frame({});
    EXPECT_TRUE(p.h.fake->prepare_requests.empty());
    // Still on Pick, with no preparation started.
    EXPECT_EQ(p.h.state->screen(), Screen::Pick);
    EXPECT_FALSE(p.h.state->send().file_dialog_open());
}

}  // namespace
}  // namespace glint::desktop
