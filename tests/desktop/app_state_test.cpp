/*
 * Drives AppState through its events and flows with a Harness whose fake either runs job work at
 * once or holds it. The tests then check screens, status texts, and what the fake was asked to do
 * or record. Events sent through event_sender take effect only when begin_frame or drain_events
 * empties the queue. Tests therefore pair run_queued, which runs held jobs, with a drain to see
 * each job's result land. Holding jobs (run_jobs = false) lets a test finish a job after the user
 * has moved on, and check that the late result changes nothing.
 */
#include <gtest/gtest.h>

#include "state/app_state.hpp"
#include "test_support.hpp"

namespace glint::desktop {
namespace {

using testing::Harness;
using testing::prepared_send;
using testing::to_bytes;

// Adds a 900000-byte photo candidate to a prepared send, so the photo handling has something to
// act on.
PreparedSend with_photo(std::string title) {
    PreparedSend send = prepared_send(std::move(title));
    send.photo = PhotoCandidate{"/photos/big.jpg", "big.jpg", 900000, nullptr};
    return send;
}

// Brings the state to Ready with a prepared send, as a finished preparation does.
void make_ready(AppState& state, PreparedSend send = prepared_send("notes.txt")) {
    // Applies a successful Prepared event directly, without a job. An ASSERT in a void helper only
    // returns from the helper, so the calling test continues after a failure there.
    state.apply_event(Prepared{std::move(send)});
    ASSERT_EQ(state.screen(), Screen::Ready);
}

// The four queued events are applied in the order sent at one begin_frame. The failure clears the
// progress between the two updates, and the last update sets it to 9 of 10.
TEST(AppStateEvents, EventsWaitingAtFrameStartAreAllAppliedInOrder) {
    Harness h;
    make_ready(*h.state);
    auto sender = h.state->event_sender();
    sender.send(WifiProgress{1, 10});
    sender.send(WifiProgress{7, 10});
    sender.send(WifiSent{Status::error("Connection lost")});
    sender.send(WifiProgress{9, 10});
    h.state->begin_frame({});
    // The failure cleared the progress; the progress after it set it again.
    EXPECT_TRUE(h.state->wifi().progress().present);
    EXPECT_EQ(h.state->wifi().progress().done, 9u);
    // A Wi-Fi failure adds the hint about showing codes to its message and leaves the Ready screen
    // as it was.
    EXPECT_EQ(h.state->status(), Status::error("Connection lost  You can still show codes on this screen."));
    EXPECT_EQ(h.state->screen(), Screen::Ready);
}

// The queue was already drained by this frame, so the event only shows after the next begin_frame.
TEST(AppStateEvents, EventsSentAfterTheDrainWaitForTheNextFrame) {
    Harness h;
    h.state->begin_frame({});
    h.state->event_sender().send(WifiProgress{3, 4});
    EXPECT_FALSE(h.state->wifi().progress().present);
    h.state->begin_frame({});
    EXPECT_TRUE(h.state->wifi().progress().present);
}

// With jobs held, start_lock only queues its job. go_back leaves Ready before the job finishes, so
// its result must not open Codes.
TEST(AppStateEvents, LockDoneAfterLeavingReadyOnlyClearsTheBusyFlag) {
    Harness h;
    make_ready(*h.state);
    h.fake->run_jobs = false;
    h.state->send().set_typed_password("correct horse");
    h.state->send().start_lock(LockNext::Codes);
    EXPECT_TRUE(h.state->send().busy().lock);
    EXPECT_EQ(h.state->status(), Status::busy("Locking…"));
    h.state->go_back();
    EXPECT_EQ(h.state->screen(), Screen::Pick);
    // The held lock job runs here, and begin_frame applies its LockDone.
    h.run_queued();
    h.state->begin_frame({});
    EXPECT_FALSE(h.state->send().busy().lock);
    EXPECT_EQ(h.state->screen(), Screen::Pick);
    EXPECT_EQ(h.state->send().codes_payload(), nullptr);
}

// Jobs run at once here, so LockDone is queued right away. The next frame goes to Codes with the
// 80-byte locked payload this harness produces.
TEST(AppStateEvents, LockDoneOnReadyContinuesWithTheStepItWasStartedFor) {
    Harness h;
    make_ready(*h.state);
    h.state->send().set_typed_password("correct horse");
    h.state->send().start_lock(LockNext::Codes);
    h.state->begin_frame({});
    ASSERT_EQ(h.state->screen(), Screen::Codes);
    ASSERT_NE(h.state->send().codes_payload(), nullptr);
    EXPECT_EQ(h.state->send().codes_payload()->size(), 80u);
    EXPECT_EQ(h.fake->lock_requests.at(0).password, "correct horse");

    // A second harness follows the paper step. LockDone starts a paper job on the protected
    // payload, and the following frame applies PaperDone.
    Harness paper;
    make_ready(*paper.state);
    paper.state->send().set_typed_password("correct horse");
    paper.state->send().start_lock(LockNext::Paper);
    paper.state->begin_frame({});  // LockDone: starts the paper job, protected
    ASSERT_EQ(paper.fake->paper_requests.size(), 1u);
    EXPECT_TRUE(paper.fake->paper_requests[0].protected_payload);
    EXPECT_FALSE(paper.fake->paper_requests[0].letter);  // de_DE
    paper.state->begin_frame({});  // PaperDone
    EXPECT_EQ(paper.state->status(),
              Status::done("Saved Glintpost paper - x.pdf to Downloads. Print it at 100% size."));
    // A saved page is recorded as a protected Paper transfer, and its path is kept.
    ASSERT_EQ(paper.fake->recorded.size(), 1u);
    EXPECT_EQ(paper.fake->recorded[0].method, app::TransferMethod::Paper);
    EXPECT_TRUE(paper.fake->recorded[0].protected_item);
    EXPECT_TRUE(paper.state->send().last_paper_path().has_value());
    EXPECT_FALSE(paper.state->send().busy().paper);
}

// Failure events are applied directly. PaperDone puts a prefix on its error, LockDone shows its
// error unchanged, and neither leaves Ready.
TEST(AppStateEvents, FailedPaperAndLockShowTheirTexts) {
    Harness h;
    make_ready(*h.state);
    h.state->apply_event(PaperDone{std::unexpected("Disk full"), false});
    EXPECT_EQ(h.state->status(), Status::error("Could not make the page: Disk full"));
    h.state->apply_event(LockDone{std::unexpected("Password too short"), LockNext::Codes});
    EXPECT_EQ(h.state->status(), Status::error("Password too short"));
    EXPECT_EQ(h.state->screen(), Screen::Ready);
}

TEST(AppStateEvents, PhotoDoneFromAnEarlierPreparationIsIgnored) {
    Harness h;
    h.fake->run_jobs = false;
    make_ready(*h.state, with_photo("big.jpg"));
    ASSERT_TRUE(h.state->send().busy().photo);
    // The first photo job is taken out of the fake before the second preparation queues its own
    // job. That way it can be run late, after a newer preparation exists.
    auto first_job = std::move(h.fake->queued);
    h.fake->queued.clear();
    make_ready(*h.state, with_photo("other.jpg"));  // a new preparation, a new generation
    // The late job's result must not reach the current send: no photo result, and the photo busy
    // flag is off.
    for (auto& work : first_job) work();
    h.state->begin_frame({});
    EXPECT_FALSE(h.state->send().photo().result().has_value());
    EXPECT_FALSE(h.state->send().busy().photo);

    // Running the current preparation's job does deliver a result.
    h.run_queued();
    h.state->begin_frame({});
    ASSERT_TRUE(h.state->send().photo().result().has_value());
    EXPECT_TRUE(h.state->send().photo().result()->has_value());
}

// When large photos are sent as they are, preparation drops the candidate and sends no photo
// request.
TEST(AppStateEvents, PhotoCandidateIsDroppedWhenPhotosAreSentAsTheyAre) {
    Harness h;
    h.state->settings().edit().large_photos = app::LargePhotos::Original;
    make_ready(*h.state, with_photo("big.jpg"));
    EXPECT_FALSE(h.state->send().photo().candidate().has_value());
    EXPECT_TRUE(h.fake->photo_requests.empty());
}

TEST(AppStateEvents, SmallerPhotoIsUsedAtOnceWhenThatIsTheSetting) {
    Harness h;
    h.state->settings().edit().large_photos = app::LargePhotos::Smaller;
    // The test expects 9 to become size choice 3 once the send is prepared.
    h.state->settings().edit().photo_size = 9;  // out of range: capped
    make_ready(*h.state, with_photo("big.jpg"));
    EXPECT_EQ(h.state->send().photo().size_choice(), 3);
    h.state->begin_frame({});
    ASSERT_TRUE(h.state->send().prepared().has_value());
    // With Smaller chosen, the smaller photo replaces the prepared item at once, including its
    // title.
    EXPECT_TRUE(h.state->send().photo().smaller_in_use());
    EXPECT_EQ(h.state->send().prepared()->description.title, "photo-small.jpg");
    // A Wi-Fi send records the original photo under its file name.
    h.state->apply_event(WifiSent{});
    ASSERT_EQ(h.fake->recorded.size(), 1u);
    EXPECT_EQ(h.fake->recorded[0].title, "big.jpg");
    EXPECT_EQ(h.fake->recorded[0].pack, to_bytes("pack"));
}

// With no send prepared, a Wi-Fi failure only sets the status, and the settings page stays open.
TEST(AppStateEvents, WifiSentFailureWithoutAPayloadKeepsTheScreen) {
    Harness h;
    h.state->open_settings();
    h.state->apply_event(WifiSent{Status::error("Fast: peer went away")});
    EXPECT_EQ(h.state->screen(), Screen::SettingsPage);
    EXPECT_EQ(h.state->status(), Status::error("Fast: peer went away  You can still show codes on this screen."));
}

// A successful send records one Sent Wi-Fi transfer, clears the progress and returns Home.
TEST(AppStateEvents, WifiSentSuccessRecordsAndGoesHome) {
    Harness h;
    make_ready(*h.state);
    h.state->apply_event(WifiProgress{5, 5});
    h.state->apply_event(WifiSent{});
    EXPECT_EQ(h.state->screen(), Screen::Home);
    EXPECT_EQ(h.state->status(), Status::done("Sent on this Wi-Fi."));
    EXPECT_FALSE(h.state->wifi().progress().present);
    ASSERT_EQ(h.fake->recorded.size(), 1u);
    EXPECT_EQ(h.fake->recorded[0].method, app::TransferMethod::WiFi);
    EXPECT_EQ(h.fake->recorded[0].direction, Direction::Sent);
}

// A preparation error returns to Pick. The next successful preparation uses the kept title once,
// then clears it along with the password inputs and the status.
TEST(AppStateEvents, PreparedErrorShowsPickAndSuccessResetsTheSendInputs) {
    Harness h;
    h.state->apply_event(Prepared{std::unexpected("Nothing selected.")});
    EXPECT_EQ(h.state->screen(), Screen::Pick);
    EXPECT_EQ(h.state->status(), Status::error("Nothing selected."));

    h.state->send().set_typed_password("secret");
    h.state->send().set_password_on(true);
    h.state->send().set_show_password(true);
    h.state->send().keep_title_for_next_send("Holiday");
    make_ready(*h.state);
    EXPECT_EQ(h.state->send().prepared()->description.title, "Holiday");
    EXPECT_FALSE(h.state->send().title_for_next_send().has_value());
    EXPECT_TRUE(h.state->send().typed_password().empty());
    EXPECT_FALSE(h.state->send().password_on());
    EXPECT_FALSE(h.state->send().show_password());
    EXPECT_TRUE(h.state->status().empty());
}

// 67 bytes with the protected prefix are one short of the 68 needed, so they are read as an
// ordinary pack and fail with bad magic.
TEST(AppStateReceive, ProtectedPayloadNeedsSixtyEightBytesBeginningWithTheMagic) {
    Bytes short_one = to_bytes("GPSL");
    short_one.resize(67, 1);
    Harness h;
    h.state->receive().start();
    h.state->finish_received(short_one, app::TransferMethod::Codes);
    h.state->drain_events();  // the pack is read on a job thread
    EXPECT_EQ(h.state->screen(), Screen::Home);
    EXPECT_EQ(h.state->status(), Status::error("Could not open: not a Glintpost pack, or a damaged one (bad magic)"));
    EXPECT_FALSE(h.state->receive().receiving());

    // One more byte reaches 68, which opens Unlock, and the pending item keeps the method it
    // arrived by.
    Bytes full = short_one;
    full.push_back(1);
    h.state->finish_received(full, app::TransferMethod::WiFi);
    EXPECT_EQ(h.state->screen(), Screen::Unlock);
    ASSERT_TRUE(h.state->receive().pending_protected().has_value());
    EXPECT_EQ(h.state->receive().pending_protected()->method, app::TransferMethod::WiFi);
}

TEST(AppStateReceive, ReceivedPackIsListedAndShown) {
    Harness h;
    // The fake's summary lists a nested path, and the shown title is its last component.
    h.fake->read_pack = [](ByteView) -> Outcome<PackSummary> {
        return PackSummary{pack::PayloadKind::File, std::nullopt, {"a/b/photo.png"}};
    };
    h.state->receive().start();
    h.state->finish_received(to_bytes("GPPK..."), app::TransferMethod::Codes);
    EXPECT_EQ(h.state->screen(), Screen::Received);
    ASSERT_TRUE(h.state->receive().received_view().has_value());
    EXPECT_EQ(h.state->receive().received_view()->item.title, "photo.png");
    EXPECT_TRUE(h.state->receive().received_view()->just_received);
    ASSERT_EQ(h.fake->recorded.size(), 1u);
    EXPECT_EQ(h.fake->recorded[0].method, app::TransferMethod::Codes);
    h.state->begin_frame({});  // the recording job's event
    EXPECT_EQ(h.state->recent().items().size(), 1u);
}

// 100 bytes that begin with the protected prefix, enough for finish_received to open Unlock.
Bytes sealed_bytes() {
    Bytes sealed = to_bytes("GPSL");
    sealed.resize(100, 0);
    return sealed;
}

TEST(AppStateReceive, UnlockRunsOnAJobAndOpensThePendingItemAsProtected) {
    Harness h;
    h.fake->read_pack = [](ByteView) -> Outcome<PackSummary> {
        return PackSummary{pack::PayloadKind::Text, std::nullopt, {}};
    };
    h.fake->run_jobs = false;
    h.state->finish_received(sealed_bytes(), app::TransferMethod::Codes);
    ASSERT_EQ(h.state->screen(), Screen::Unlock);
    ReceiveFlow& receive = h.state->receive();

    receive.set_unlock_password("wrong");
    receive.start_unlock();
    // With jobs held, the try stays busy, and any_job_busy counts it.
    EXPECT_TRUE(receive.unlock_busy());
    EXPECT_TRUE(h.state->any_job_busy());
    receive.start_unlock();  // pressed again while the try runs: nothing more starts
    h.run_queued();
    ASSERT_EQ(h.fake->unlock_requests.size(), 1u);
    // The job shares the pending envelope instead of a copy made on the window thread.
    EXPECT_EQ(h.fake->unlock_requests[0].envelope.get(), receive.pending_protected()->envelope.get());
    h.state->drain_events();
    EXPECT_FALSE(receive.unlock_busy());
    // The fake rejects "wrong". The message shows the case-sensitivity hint, and the screen stays
    // on Unlock.
    EXPECT_EQ(receive.unlock_message(), "Wrong password. Passwords are case sensitive.");
    EXPECT_EQ(h.state->screen(), Screen::Unlock);

    // A new try clears the old message at once. The success then needs a second run and drain for
    // the recording job before Received shows.
    receive.set_unlock_password("right");
    receive.start_unlock();
    EXPECT_TRUE(receive.unlock_message().empty());
    h.run_queued();
    h.state->drain_events();
    h.run_queued();  // the recording job
    h.state->drain_events();
    EXPECT_EQ(h.state->screen(), Screen::Received);
    ASSERT_EQ(h.fake->recorded.size(), 1u);
    EXPECT_TRUE(h.fake->recorded[0].protected_item);
    EXPECT_EQ(h.fake->recorded[0].method, app::TransferMethod::Codes);
    EXPECT_EQ(h.fake->recorded[0].title, "Text");
    // A successful unlock clears the typed password and the pending item.
    EXPECT_TRUE(receive.unlock_password().empty());
    EXPECT_FALSE(receive.pending_protected().has_value());
}

// A try whose item is gone when its result comes back changes nothing: the
// user cancelled, or cancelled and received another protected item.
TEST(AppStateReceive, AStaleUnlockResultIsIgnored) {
    struct Case {
        const char* name;
        bool another_item;
    };
    // Both cases cancel with go_home while the first try is held. In the second, a new protected
    // item arrives before the late result runs.
    for (const Case& c : {Case{"cancelled", false}, Case{"cancelled, then another item", true}}) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.fake->read_pack = [](ByteView) -> Outcome<PackSummary> {
            return PackSummary{pack::PayloadKind::Text, std::nullopt, {}};
        };
        h.fake->run_jobs = false;
        ReceiveFlow& receive = h.state->receive();
        h.state->finish_received(sealed_bytes(), app::TransferMethod::Codes);
        receive.set_unlock_password("right");
        receive.start_unlock();
        h.state->go_home();  // Cancel while the try runs
        // Cancelling clears the busy flag at once instead of waiting for the try.
        EXPECT_FALSE(receive.unlock_busy());
        if (c.another_item) h.state->finish_received(sealed_bytes(), app::TransferMethod::WiFi);

        // The late try succeeds, yet it must record nothing, set no message and leave the screen
        // unchanged.
        h.run_queued();  // the first item's try opens it, too late
        h.state->drain_events();
        h.run_queued();
        EXPECT_TRUE(h.fake->recorded.empty());
        EXPECT_FALSE(receive.unlock_busy());
        EXPECT_TRUE(receive.unlock_message().empty());
        EXPECT_EQ(h.state->screen(), c.another_item ? Screen::Unlock : Screen::Home);
        if (!c.another_item) continue;

        // The new item unlocks on its own try.
        receive.set_unlock_password("right");
        // The new item's own try succeeds and records it with the WiFi method it arrived by.
        receive.start_unlock();
        h.run_queued();
        h.state->drain_events();
        h.run_queued();
        h.state->drain_events();
        EXPECT_EQ(h.state->screen(), Screen::Received);
        ASSERT_EQ(h.fake->recorded.size(), 1u);
        EXPECT_EQ(h.fake->recorded[0].method, app::TransferMethod::WiFi);
    }
}

}  // namespace
}  // namespace glint::desktop
