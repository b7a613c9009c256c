/*
 * Tests the desktop app's Recent list: the text helpers for ages, details, squares and
 * fingerprints, direction filtering, recording a fresh receive, and opening, removing, resending,
 * saving and copying items. Most tests run against a Harness whose fake job layer either runs jobs
 * at once or, with run_jobs off, queues them until run_queued. Each begin_frame or drain_events
 * call delivers the jobs' answers to the state, so a test only sees an outcome after one of these
 * calls. The later tests use the real on-disk store under a temporary config folder to check
 * thumbnails, restarts, removal and the store's 400 MB limit on kept copies.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "glint/media/picture_files.hpp"
#include "glint/pack/pack.hpp"
#include "state/app_state.hpp"
#include "state/recent_texts.hpp"
#include "test_support.hpp"

namespace glint::desktop {
namespace {

using testing::Harness;
using testing::TempDir;
using testing::to_bytes;

namespace fs = std::filesystem;

// Records every path it is asked to reveal or open and reports success at once, so a test can tell
// which of the two actions the state chose for a file.
struct FakeLauncher : Launcher {
    std::vector<fs::path> revealed, opened;
    void reveal_in_file_manager(const fs::path& path, LaunchDone done) override {
        revealed.push_back(path);
        if (done) done(true);
    }
    void open_path(const fs::path& path, LaunchDone done) override {
        opened.push_back(path);
        if (done) done(true);
    }
    void open_web_page(const std::string&, LaunchDone done) override {
        if (done) done(true);
    }
};

// pick_folder returns the configured folder, or no path at all when none is set, which the save
// test treats as a cancelled dialog; no_dialog goes into the second field of Picked to report that
// no folder dialog exists.
struct FakePicker : FilePicker {
    std::optional<fs::path> folder;
    bool no_dialog = false;
    Picked pick_files() override { return {}; }
    Picked pick_folder() override {
        Picked picked{{}, no_dialog};
        if (folder) picked.paths.push_back(*folder);
        return picked;
    }
};

// Keeps whatever set_text was given, so a test reads back exactly what the state put on the
// clipboard.
struct FakeClipboard : Clipboard {
    std::string text;
    std::optional<std::string> get_text() override { return text; }
    bool set_text(const std::string& t) override {
        text = t;
        return true;
    }
};

// Builds a plain item: sent when the direction is Sent, sent by codes, titled "item <id>", one
// file of 1536 bytes, which the detail strings show as 1.5 KB.
RecentItem item_named(std::string id, Direction direction, app::ItemKind kind = app::ItemKind::File) {
    RecentItem item;
    item.id = std::move(id);
    item.sent = direction == Direction::Sent;
    item.method = app::TransferMethod::Codes;
    item.title = "item " + item.id;
    item.kind = kind;
    item.bytes = 1536;
    item.file_count = 1;
    return item;
}

// A harness whose list holds the given items, read at start.
std::unique_ptr<Harness> harness_with(std::vector<RecentItem> items) {
    auto h = std::make_unique<Harness>();
    h->fake->items = std::move(items);
    // The fake's list is replaced after the Harness was built, so reload makes RecentState read it
    // again and hold these items.
    h->state->recent().reload();
    return h;
}

TEST(RecentTexts, AgeDetailsAndFingerprint) {
    const std::vector<std::pair<std::int64_t, std::string>> ages = {
        {0, "just now"},    {59, "just now"},    {60, "1 min ago"},     {3599, "59 min ago"},
        {3600, "1 h ago"},  {86399, "23 h ago"}, {86400, "1 days ago"}, {3 * 86400 + 5, "3 days ago"},
        {-100, "just now"},  // the clock went back
    };
    // Now is fixed at 1,000,000 and the item is dated seconds before it. Minutes and hours round
    // down: 3599 s gives 59 min and 86399 s gives 23 h. A date in the future (-100) still reads
    // "just now".
    for (const auto& [seconds, expected] : ages)
        EXPECT_EQ(recent_age(1'000'000 - seconds, 1'000'000), expected) << seconds;

    RecentItem item = item_named("1", Direction::Received, app::ItemKind::Tree);
    item.file_count = 2;
    item.method = app::TransferMethod::WiFi;
    // A folder with two files shows "2 files", and the 1536 bytes show as 1.5 KB.
    EXPECT_EQ(recent_row_details(item), "↙ Received  ·  2 files  ·  1.5 KB  ·  Wi-Fi");
    EXPECT_EQ(received_details(item, "just now"), "2 files  ·  1.5 KB  ·  by Wi-Fi  ·  just now");
    // For a protected item with a single file the file count is left out. In the row "protected"
    // comes right after the direction, while received_details puts it after the method.
    item.protected_item = true;
    item.file_count = 1;
    item.sent = true;
    item.method = app::TransferMethod::Paper;
    EXPECT_EQ(recent_row_details(item), "↗ Sent  ·  protected  ·  1.5 KB  ·  paper");
    EXPECT_EQ(received_details(item, "2 h ago"), "1.5 KB  ·  by paper  ·  protected  ·  2 h ago");

    // Each case gives the word drawn in an item's square: Text, Link and Tree use a fixed word; a
    // file uses its last extension in capitals ("x.tar.gz" gives GZ, "clip.Mp4" gives MP4). No
    // extension, a leading dot only, an empty, overlong or non-alphanumeric extension fall back to
    // FILE, and more than one file shows the count.
    const struct {
        app::ItemKind kind;
        const char* title;
        std::uint64_t files;
        const char* word;
    } squares[] = {
        {app::ItemKind::Text, "note.txt", 1, "TEXT"},  {app::ItemKind::Link, "https://a.b", 1, "LINK"},
        {app::ItemKind::Tree, "photos", 12, "FOLDER"}, {app::ItemKind::File, "contract.pdf", 1, "PDF"},
        {app::ItemKind::File, "clip.Mp4", 1, "MP4"},   {app::ItemKind::File, "notes", 1, "FILE"},
        {app::ItemKind::File, ".bashrc", 1, "FILE"},   {app::ItemKind::File, "a.longext", 1, "FILE"},
        {app::ItemKind::File, "a.", 1, "FILE"},        {app::ItemKind::File, "x.tar.gz", 1, "GZ"},
        {app::ItemKind::File, "odd.p-f", 1, "FILE"},   {app::ItemKind::File, "two.pdf", 2, "2 FILES"},
    };
    for (const auto& c : squares) {
        RecentItem square_item = item_named("s", Direction::Sent, c.kind);
        square_item.title = c.title;
        square_item.file_count = c.files;
        EXPECT_EQ(square_word(square_item), c.word) << c.title;
    }

    // Each line break, whether \n, \r\n or a lone \r, becomes exactly one space.
    EXPECT_EQ(one_line("a\nb\r\nc\rd"), "a b c d");
    EXPECT_EQ(short_fingerprint("0123456789abcdef0123"), "0123456789abcdef0123");
    // A 64-character fingerprint is shortened to two groups of 8, an ellipsis and the last 4
    // characters; the 20-character one above comes back unchanged.
    EXPECT_EQ(short_fingerprint(std::string(60, '0') + "abcd"), "00000000 00000000 … abcd");
}

TEST(RecentList, FilterShowsOnlyItsDirection) {
    auto h = harness_with({item_named("1", Direction::Received), item_named("2", Direction::Received)});
    RecentState& recent = h->state->recent();
    // Counts how many stored items pass the current filter, independent of how many the store
    // holds.
    auto passing = [&] {
        return std::ranges::count_if(recent.items(), [&](const RecentItem& i) { return recent.passes_filter(i); });
    };
    EXPECT_EQ(passing(), 2);
    recent.set_filter(RecentFilter::Sent);
    EXPECT_EQ(passing(), 0);  // "Nothing yet…" although the store is not empty
    recent.set_filter(RecentFilter::Received);
    EXPECT_EQ(passing(), 2);
    // Under the Received filter both received items also come back as rows.
    EXPECT_EQ(recent.rows().size(), 2u);
}

TEST(RecentRecording, AFreshReceiveShowsAtOnceAndFillsInWhenKept) {
    Harness h;
    // With jobs held, the record job waits, so the page must already show the title and file count
    // from read_pack alone.
    h.fake->run_jobs = false;
    // The summary names two entries, which is where the view's file count of 2 comes from before
    // anything is recorded.
    h.fake->read_pack = [](ByteView) -> Outcome<PackSummary> {
        return PackSummary{pack::PayloadKind::Tree, std::string("Holiday"), {"a.jpg", "b.jpg"}};
    };
    h.state->finish_received(to_bytes("pack"), app::TransferMethod::WiFi);
    ASSERT_EQ(h.state->screen(), Screen::Received);
    const auto& view = h.state->recent().received_view();
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->just_received);
    EXPECT_TRUE(view->recording);
    EXPECT_EQ(view->item.title, "Holiday");
    EXPECT_EQ(view->item.file_count, 2u);
    // The pending record job counts as busy, so the window keeps polling until it answers.
    EXPECT_TRUE(h.state->any_job_busy());  // the window keeps polling

    // Running the record job and then a frame fills in the id the fake store gave the item and
    // ends the recording state.
    h.run_queued();
    h.state->begin_frame({});
    ASSERT_TRUE(view);
    EXPECT_FALSE(view->recording);
    EXPECT_EQ(view->item.id, "1");
    EXPECT_EQ(h.state->recent().items().size(), 1u);
    EXPECT_EQ(h.fake->recorded.at(0).method, app::TransferMethod::WiFi);
    EXPECT_FALSE(h.state->any_job_busy());
}

// A Wi-Fi sender was told the item arrived: the reason says so, so that the
// user asks for it again rather than trusting the sender's "sent".
TEST(RecentRecording, APackThatCannotBeKeptGoesHomeWithTheReason) {
    // Every method fails the same way, but only the Wi-Fi case adds the sentence asking for a
    // resend.
    struct Case {
        app::TransferMethod method;
        std::string status;
    };
    const Case cases[] = {
        {app::TransferMethod::Codes, "Could not open: No space left on device"},
        {app::TransferMethod::Paper, "Could not open: No space left on device"},
        {app::TransferMethod::WiFi,
         "Could not open: No space left on device. The sender believes it delivered, so ask for it to be sent "
         "again."},
    };
    for (const Case& c : cases) {
        // A fresh Harness for each case, so no screen or status carries over from the one before.
        Harness each;
        each.fake->read_pack = [](ByteView) -> Outcome<PackSummary> { return PackSummary{}; };
        each.fake->record_error = "No space left on device";
        each.state->finish_received(to_bytes("pack"), c.method);
        EXPECT_EQ(each.state->screen(), Screen::Received);
        // The record failure only arrives with the frame; until then the Received page stays up.
        each.state->begin_frame({});
        EXPECT_EQ(each.state->screen(), Screen::Home);
        EXPECT_EQ(each.state->status(), Status::error(c.status));
        EXPECT_FALSE(each.state->recent().received_view());
    }

    Harness h;

    // A sent item that cannot be recorded leaves the page alone.
    h.state->navigation().show(Screen::Ready);
    // A sent record is added while the Ready page is shown; after the frame has handled its
    // outcome the screen must still be Ready.
    h.state->recent().add(RecentRecord{Direction::Sent, app::TransferMethod::Codes, false, "x", to_bytes("p")});
    h.state->begin_frame({});
    EXPECT_EQ(h.state->screen(), Screen::Ready);
}

TEST(RecentReceived, OpenRemoveAndTheButtonsOfAnItemFromTheList) {
    auto h = harness_with({item_named("7", Direction::Received), item_named("8", Direction::Sent)});
    AppState& state = *h->state;
    // An item opened from the list is not a fresh receive, so the view has just_received false.
    state.recent().open_item(state.recent().items()[0]);
    ASSERT_EQ(state.screen(), Screen::Received);
    EXPECT_FALSE(state.recent().received_view()->just_received);
    // Removing the item that the Received page shows also closes the page and returns to Home,
    // leaving the other item in the list.
    state.remove_recent("7");
    EXPECT_EQ(state.screen(), Screen::Home);
    EXPECT_FALSE(state.recent().received_view());
    ASSERT_EQ(state.recent().items().size(), 1u);
    EXPECT_EQ(state.recent().items()[0].id, "8");
}

TEST(RecentReceived, ForwardingKeepsTheTitleAndTheWholeText) {
    RecentItem text = item_named("3", Direction::Received, app::ItemKind::Text);
    text.title = "Shopping";
    text.snippet = "milk";
    auto h = harness_with({text});
    AppState& state = *h->state;
    state.recent().open_item(state.recent().items()[0]);
    // With no stored full text, forwarding puts the snippet in the compose box, closes the
    // Received view, goes to Pick and keeps the title for the next send.
    state.resend_recent(state.recent().items()[0]);
    EXPECT_FALSE(state.recent().received_view());
    EXPECT_EQ(state.send().composed_text(), "milk");  // no store text: the snippet
    EXPECT_EQ(state.screen(), Screen::Pick);
    EXPECT_EQ(state.send().title_for_next_send(), "Shopping");
}

TEST(RecentReceived, ResendingFilesNoLongerKeptSaysSo) {
    RecentItem gone = item_named("4", Direction::Sent);
    auto h = harness_with({gone});
    // An item with no kept files cannot be resent: the status explains this and no prepare request
    // is made.
    h->state->resend_recent(h->state->recent().items()[0]);
    EXPECT_EQ(h->state->status(), Status::attention("The files are no longer kept here, so they can't be sent again."));
    EXPECT_TRUE(h->fake->prepare_requests.empty());

    TempDir kept;
    RecentItem two = item_named("5", Direction::Received, app::ItemKind::Tree);
    two.files_folder = kept.path();
    two.kept_files = {kept.path() / "a.txt", kept.path() / "b.txt"};
    // This item is not in the list; resend_recent works from the item it is given. Two kept files
    // in one folder become a single request for the folder itself, marked as a folder.
    h->state->resend_recent(two);
    ASSERT_EQ(h->fake->prepare_requests.size(), 1u);
    EXPECT_EQ(h->fake->prepare_requests[0].paths, std::vector<fs::path>{kept.path()});
    EXPECT_TRUE(h->fake->prepare_requests[0].single_is_folder);
}

TEST(RecentReceived, AFileThatCouldRunIsRevealedNotOpened) {
    TempDir kept;
    // A desktop entry whose name starts like a picture; opening one can run its Exec line, so the
    // state must only reveal it in the file manager.
    std::ofstream(kept.path() / "holiday.jpg.desktop") << "[Desktop Entry]\nExec=sh -c evil\n";
    std::ofstream(kept.path() / "photo.jpg") << "\xff\xd8\xff";
    RecentItem disguised = item_named("6", Direction::Received);
    disguised.title = "holiday.jpg";
    disguised.files_folder = kept.path();
    disguised.kept_files = {kept.path() / "holiday.jpg.desktop"};
    RecentItem photo = disguised;
    photo.kept_files = {kept.path() / "photo.jpg"};

    Harness h;
    auto launcher = std::make_unique<FakeLauncher>();
    // Keep a reference before the pointer moves into the services, which own the launcher from
    // then on.
    FakeLauncher& seen = *launcher;
    h.state->services().launcher = std::move(launcher);
    h.state->recent().open(disguised);
    EXPECT_TRUE(seen.opened.empty());
    EXPECT_EQ(seen.revealed, std::vector<fs::path>{kept.path() / "holiday.jpg.desktop"});
    // The status names the real file name, not the title the item showed.
    EXPECT_NE(h.state->status().text.find("holiday.jpg.desktop"), std::string::npos);
    h.state->recent().open(photo);
    // The same item with an ordinary picture file is opened directly.
    EXPECT_EQ(seen.opened, std::vector<fs::path>{kept.path() / "photo.jpg"});
}

TEST(RecentReceived, SaveExportsAndRemembersWhere) {
    TempDir kept, out;
    RecentItem item = item_named("9", Direction::Received);
    item.files_folder = kept.path();
    item.kept_files = {kept.path() / "a.txt"};
    auto h = harness_with({item});
    auto picker = std::make_unique<FakePicker>();
    FakePicker& chooser = *picker;
    h->state->services().file_picker = std::move(picker);
    RecentState& recent = h->state->recent();
    recent.open_item(recent.items()[0]);

    // The folder dialog runs off the window thread: while it is open the
    // page shows the save as running and the window keeps polling.
    h->fake->run_jobs = false;
    recent.start_save(recent.items()[0]);
    EXPECT_TRUE(recent.saving());
    EXPECT_EQ(h->state->begin_frame({}).when, RepaintRequest::When::After);
    // While a save is running another click queues nothing; the queue still holds only the first
    // dialog job.
    recent.start_save(recent.items()[0]);  // a second click opens no second dialog
    EXPECT_EQ(h->fake->queued.size(), 1u);
    // Cancelling the folder picker does nothing.
    h->run_queued();
    h->state->begin_frame({});
    EXPECT_FALSE(recent.saving());
    EXPECT_TRUE(h->state->status().empty());
    h->fake->run_jobs = true;

    chooser.folder = out.path();
    recent.start_save(recent.items()[0]);
    // Jobs now run at once, so the first frame turns the chosen folder into a copy job and the
    // second frame delivers its result.
    h->state->begin_frame({});  // the folder's answer starts the copy
    h->state->begin_frame({});  // which reports
    // With no export result set the fake export fails with "disk full", and nothing is recorded as
    // saved.
    EXPECT_EQ(h->state->status(), Status::error("Save failed: disk full"));
    EXPECT_FALSE(recent.saving());
    EXPECT_TRUE(h->fake->saved_to.empty());

    // Once the export returns a path, the done status shows it and the saved location is stored
    // for item 9, in both the open view and the list.
    h->fake->export_result = out.path() / "a.txt";
    recent.start_save(recent.items()[0]);
    h->state->begin_frame({});
    h->state->begin_frame({});
    EXPECT_EQ(h->state->status(), Status::done("Saved to " + (out.path() / "a.txt").string()));
    ASSERT_EQ(h->fake->saved_to.size(), 1u);
    EXPECT_EQ(h->fake->saved_to[0].first, "9");
    EXPECT_EQ(recent.received_view()->item.saved_to, (out.path() / "a.txt").string());
    EXPECT_EQ(recent.items()[0].saved_to, (out.path() / "a.txt").string());
}

// A launcher whose programs all fail, or all open; it answers at once.
struct AnsweringLauncher : Launcher {
    // opens is the answer given to every request; asked counts the requests.
    bool opens = false;
    int asked = 0;
    void answer(const LaunchDone& done) {
        ++asked;
        if (done) done(opens);
    }
    void reveal_in_file_manager(const fs::path&, LaunchDone done) override { answer(done); }
    void open_path(const fs::path&, LaunchDone done) override { answer(done); }
    void open_web_page(const std::string&, LaunchDone done) override { answer(done); }
};

TEST(RecentReceived, WhatNothingCouldOpenIsSaidWithWhereItIs) {
    TempDir kept;
    std::ofstream(kept.path() / "a.txt") << "notes";  // a plain file, opened rather than shown
    RecentItem item = item_named("9", Direction::Received);
    item.files_folder = kept.path();
    item.kept_files = {kept.path() / "a.txt"};
    const std::string folder = kept.path().string();
    struct Action {
        const char* name;
        std::function<void(AppState&)> run;
        std::string failure;
    };
    // For each action the failure text says where the file or address is, so the user can reach it
    // some other way.
    const Action actions[] = {
        {"open", [&](AppState& s) { s.recent().open(s.recent().items()[0]); },
         "Nothing here can open a.txt. It is in " + folder + ": open it from your file manager."},
        {"show in folder", [&](AppState& s) { s.recent().reveal(s.recent().items()[0]); },
         "No file manager could show a.txt. It is in " + folder + "."},
        {"terms", [](AppState& s) { s.opener().open_web_page("https://example.org/terms"); },
         "No web browser could open the page. Its address is https://example.org/terms: open it on another "
         "device."},
    };
    // No launcher at all, a launcher whose program fails, one that opens it.
    enum class Launch { Missing, Fails, Opens };
    for (const Action& action : actions) {
        for (Launch launch : {Launch::Missing, Launch::Fails, Launch::Opens}) {
            SCOPED_TRACE(::testing::Message() << action.name << " " << static_cast<int>(launch));
            // A fresh harness for each pairing, so a status from one run never hides the next.
            auto h = harness_with({item});
            if (launch == Launch::Missing) {
                // With no launcher at all the failure text is the same as when the launcher's
                // program fails.
                h->state->services().launcher.reset();
            } else {
                auto launcher = std::make_unique<AnsweringLauncher>();
                launcher->opens = launch == Launch::Opens;
                h->state->services().launcher = std::move(launcher);
            }
            action.run(*h->state);
            h->state->begin_frame({});  // the launcher's answer arrives as an event
            // Only a launcher that opens the path leaves the status empty, and in every case the
            // opener is no longer waiting after the frame.
            EXPECT_EQ(h->state->status(), launch == Launch::Opens ? Status{} : Status::error(action.failure));
            EXPECT_FALSE(h->state->opener().waiting());
        }
    }
}

TEST(RecentReceived, SaveWithoutAFolderChooserSaysSo) {
    TempDir kept;
    RecentItem item = item_named("9", Direction::Received);
    item.files_folder = kept.path();
    item.kept_files = {kept.path() / "a.txt"};
    // A missing picker and a picker that reports no dialog must give the same error and start no
    // save.
    for (bool picker_installed : {true, false}) {
        SCOPED_TRACE(picker_installed);
        auto h = harness_with({item});
        auto picker = std::make_unique<FakePicker>();
        picker->no_dialog = true;
        h->state->services().file_picker = picker_installed ? std::move(picker) : nullptr;
        h->state->recent().start_save(h->state->recent().items()[0]);
        h->state->begin_frame({});
        EXPECT_EQ(h->state->status(), Status::error(kNoFolderChooserText));
        EXPECT_FALSE(h->state->recent().saving());
        EXPECT_TRUE(h->fake->saved_to.empty());
    }
}

TEST(RecentReceived, CopyPutsTheWholeTextOnTheClipboard) {
    RecentItem text = item_named("3", Direction::Received, app::ItemKind::Link);
    text.snippet = "https://example.org";
    auto h = harness_with({text});
    auto clipboard = std::make_unique<FakeClipboard>();
    FakeClipboard& board = *clipboard;
    h->state->services().clipboard = std::move(clipboard);
    h->state->recent().open_item(h->state->recent().items()[0]);
    // No text job answers here, so the view falls back to the snippet, and copy_text puts that
    // whole text on the clipboard.
    h->state->begin_frame({});  // the text job (missing here) answers with the snippet
    h->state->recent().copy_text();
    EXPECT_EQ(board.text, "https://example.org");
    EXPECT_EQ(h->state->status(), Status::done("Copied."));
}

}  // namespace
}  // namespace glint::desktop

namespace glint::desktop {
namespace {

// The real store and jobs, run at once on this thread.
std::unique_ptr<AppState> state_with_real_store(const TempDir& config) {
    SystemServices services;
    // The config folder comes from the environment variable, so the real store lives inside the
    // temporary folder.
    services.environment = testing::fake_environment({{"GLINTPOST_CONFIG_DIR", config.path().string()}});
    Jobs jobs = standard_jobs(config.path());
    // Each job runs inline inside spawn, so its work is done before the call returns; its answer
    // still needs drain_events.
    jobs.spawn = [](const std::function<void()>& work) { work(); };
    return std::make_unique<AppState>(std::move(services), std::move(jobs), std::vector<fs::path>{});
}

Bytes tree_pack(const std::vector<std::pair<std::string, Bytes>>& files) {
    std::vector<pack::PackEntry> entries;
    Bytes payload;
    for (const auto& [path, content] : files) {
        // Each entry records its size and its offset into the joined payload, taken before its
        // bytes are appended: a 5-byte file followed by another gives offsets 0 and 5.
        entries.push_back({path, content.size(), payload.size()});
        payload.insert(payload.end(), content.begin(), content.end());
    }
    return pack::build_pack(pack::PayloadKind::Tree, "Holiday", std::move(entries), payload)->bytes;
}

TEST(RecentWithTheStore, AReceivedFolderIsKeptWithAThumbnailAndListedAfterARestart) {
    TempDir config;
    // A 600 by 300 image filled with one value; its thumbnail keeps the 2:1 shape at 256 by 128.
    RgbaImage wide{600, 300, Bytes(600 * 300 * 4, 200)};
    const Bytes png = *media::rgba_png_of(wide);
    const Bytes pack = tree_pack({{"b/photo.png", png}, {"a.txt", to_bytes("hello there")}});

    auto state = state_with_real_store(config);
    state->finish_received(pack, app::TransferMethod::Codes);
    state->drain_events();
    ASSERT_EQ(state->screen(), Screen::Received) << state->status().text;
    const RecentItem item = state->recent().received_view()->item;
    EXPECT_EQ(item.title, "Holiday");
    EXPECT_EQ(item.kept_files.size(), 2u);
    EXPECT_EQ(item.snippet_text(), "hello there");
    ASSERT_FALSE(item.thumbnail.empty());
    EXPECT_EQ(item.hash.size(), 64u);

    // The thumbnail is decoded in a job and waits to be uploaded.
    EXPECT_FALSE(state->recent().thumbnail(state->recent().items()[0]));
    state->drain_events();
    const std::string name = "thumb-" + item.id;
    ASSERT_TRUE(state->recent().to_upload().contains(name));
    EXPECT_EQ(state->recent().to_upload().at(name).width, 256u);
    EXPECT_EQ(state->recent().to_upload().at(name).height, 128u);
    // Once the upload is reported as successful, thumbnail returns the texture's name and the
    // texture set holds it.
    state->recent().uploaded(name, true);
    EXPECT_EQ(state->recent().thumbnail(state->recent().items()[0]), name);
    EXPECT_TRUE(state->textures().contains(name));
    // The Received page's preview is the first picture, fitted into 1600 pixels.
    EXPECT_TRUE(state->recent().to_upload().contains("rev-img"));

    // A new window reads the same list back.
    auto again = state_with_real_store(config);
    // A second AppState over the same config folder reads the saved list back, kept files
    // included.
    ASSERT_EQ(again->recent().items().size(), 1u);
    EXPECT_EQ(again->recent().items()[0].id, item.id);
    EXPECT_EQ(again->recent().items()[0].kept_files.size(), 2u);

    // Remove from the list: the kept copy goes and so does the thumbnail.
    again->recent().open_item(again->recent().items()[0]);
    again->remove_recent(item.id);
    EXPECT_TRUE(again->recent().items().empty());
    // Removing the item deletes its folder under recent in the config folder.
    EXPECT_FALSE(fs::exists(config.path() / "recent" / item.id));
}

// Two received items kept in the store itself, newest first: 100 MiB that
// the user saved elsewhere, then 300 MiB never saved. Together exactly the
// 400 MiB the store keeps.
void keep_two_large_items(const TempDir& config) {
    // Ids are chosen so that the saved item is the newer one, and the list is saved newest first.
    app::RecentStore store(config.path());
    app::RecentItem saved, unsaved;
    saved.id = "1600000002-0001";
    saved.title = "Saved film";
    saved.saved_to = "/elsewhere/Saved film";
    unsaved.id = "1600000001-0001";
    unsaved.title = "Holiday photos";
    for (app::RecentItem* item : {&saved, &unsaved}) {
        item->hash = std::string(64, 'a');
        item->file_count = 1;
    }
    for (const auto& [item, mib] : {std::pair{&saved, 100u}, std::pair{&unsaved, 300u}}) {
        const fs::path file = store.files_folder(item->id) / "data.bin";
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary).close();
        // Each item's byte count equals its file's size, e.g. 100 << 20 = 104,857,600 bytes, so
        // the store's total matches the disk.
        fs::resize_file(file, std::uint64_t{mib} << 20);  // sparse: no disk space used
        item->bytes = std::uint64_t{mib} << 20;
    }
    ASSERT_TRUE(store.save({saved, unsaved}));
}

TEST(RecentWithTheStore, AReceiveThatPushesOutAnUnsavedCopySaysSoFirstAndThenWhatWent) {
    TempDir config;
    keep_two_large_items(config);
    auto state = state_with_real_store(config);
    ASSERT_EQ(state->recent().items().size(), 2u);

    // One more file pushes the older copy past the limit: the page says so,
    // with that item alone (the other one was saved), and it is still kept.
    state->finish_received(tree_pack({{"a.txt", to_bytes("hello")}}), app::TransferMethod::Codes);
    state->drain_events();
    ASSERT_EQ(state->screen(), Screen::Received) << state->status().text;
    const auto& view = state->recent().received_view();
    ASSERT_TRUE(view.has_value());
    // Only the unsaved item is listed as pushed out; the saved one has a copy elsewhere.
    ASSERT_EQ(view->pushed_out.size(), 1u);
    EXPECT_EQ(view->pushed_out[0].title, "Holiday photos");
    ASSERT_EQ(state->recent().items().size(), 3u);
    // While the page is open the pushed-out copy is spared and the status stays empty.
    EXPECT_TRUE(state->recent().items()[2].has_kept_copy());
    EXPECT_TRUE(state->status().empty());

    // Leaving the page lets the store's limit take it, and the status names it.
    state->go_home();
    ASSERT_EQ(state->recent().items().size(), 3u);
    // After going home the oldest item, last in the list, loses its kept copy, while the middle
    // one keeps its own.
    EXPECT_FALSE(state->recent().items()[2].has_kept_copy());
    EXPECT_TRUE(state->recent().items()[1].has_kept_copy());
    EXPECT_EQ(state->status(), Status::attention("To stay within 400 MB, the kept copy of “Holiday photos” was "
                                                 "removed. Only its details remain."));
    // Its row says why it has no buttons; the others have theirs.
    EXPECT_EQ(state->recent().rows()[2].not_kept, kNotKeptText);
    EXPECT_TRUE(state->recent().rows()[0].not_kept.empty());
    EXPECT_TRUE(state->recent().rows()[1].not_kept.empty());
}

TEST(RecentWithTheStore, ACopySparedForThePageGoesEvenWhenThePageIsLeftBeforeItIsKept) {
    TempDir config;
    keep_two_large_items(config);
    SystemServices services;
    services.environment = testing::fake_environment({{"GLINTPOST_CONFIG_DIR", config.path().string()}});
    Jobs jobs = standard_jobs(config.path());
    std::vector<std::function<void()>> held;
    // Spawned work is held instead of run, so leaving the page can happen before the new item is
    // kept.
    jobs.spawn = [&held](std::function<void()> work) { held.push_back(std::move(work)); };
    AppState state(std::move(services), std::move(jobs), {});
    state.finish_received(tree_pack({{"a.txt", to_bytes("hello")}}), app::TransferMethod::Codes);
    ASSERT_EQ(state.screen(), Screen::Received);
    state.go_home();  // before the copy is kept
    // Running the held jobs only after leaving must still remove the spared copy and name it in
    // the status.
    for (auto& work : held) work();
    state.drain_events();
    ASSERT_EQ(state.recent().items().size(), 3u);
    EXPECT_FALSE(state.recent().items()[2].has_kept_copy());
    EXPECT_NE(state.status().text.find("Holiday photos"), std::string::npos) << state.status().text;
}

TEST(RecentTexts, KeptCopiesRemovedNamesUpToThree) {
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"a"}, "To stay within 400 MB, the kept copy of “a” was removed. Only its details remain."},
        {{"a", "b"}, "To stay within 400 MB, the kept copies of “a” and “b” were removed. Only their details remain."},
        {{"a", "b", "c"},
         "To stay within 400 MB, the kept copies of “a”, “b” and “c” were removed. Only their details remain."},
        {{"a", "b", "c", "d", "e"},
         "To stay within 400 MB, the kept copies of “a”, “b”, “c” and 2 more were removed. Only their details "
         "remain."},
    };
    // One title is singular; two or three are all named; past three, the first three are named and
    // the rest counted, so five titles give "and 2 more".
    for (const auto& [titles, expected] : cases) EXPECT_EQ(kept_copies_removed_text(titles), expected);
}

}  // namespace
}  // namespace glint::desktop
