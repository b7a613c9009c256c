// The receive loop in the window's state, with a fake camera, a finder that
// hands out prepared codes, and a fake clock: what each kind of code does to
// the figures and the status line, the one-second statistics and hints,
// delivery, and stopping the camera whenever the Receive page is left.
#include <cmath>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "glint/codes/light_sender.hpp"
#include "glint/codes/profiles.hpp"
#include "glint/wifi/ticket.hpp"
#include "state/app_state.hpp"
#include "state/receive_stats.hpp"
#include "support/random_bytes.hpp"
#include "test_support.hpp"

namespace glint::desktop {
namespace {

using namespace std::chrono_literals;
using testing::Harness;
using testing::to_bytes;

// What the fakes share with the test.
struct Rig {
    std::deque<std::vector<Bytes>> codes_per_frame;  // what the finder reads in each frame
    std::deque<media::CameraShot> shots;  // frames the camera has ready
    // When set, FakeFeed::failure reports it, as a camera that broke.
    std::optional<CoreError> camera_failure;
    // Set by FakeFeed's constructor and cleared by its destructor, so it tells whether the state
    // still holds a camera.
    bool camera_alive = false;
    // When false, open_camera returns null, as if no camera were plugged in.
    bool camera_available = true;
    int camera_opens = 0;  // tries, whether a camera came or not
    // The clock that receive_devices.now returns; tests move it forward by hand.
    ReceiveClock::time_point now{};
    bool hold_jobs = false;  // jobs wait in `held` until run by the test
    // Work spawned while hold_jobs is set, in the order it was spawned.
    std::vector<std::function<void()>> held;
};

// Frame feed over the Rig: it marks the camera alive for its lifetime and hands out frames from
// rig->shots.
class FakeFeed : public media::FrameFeed {
public:
    explicit FakeFeed(std::shared_ptr<Rig> rig) : rig_(std::move(rig)) { rig_->camera_alive = true; }
    ~FakeFeed() override { rig_->camera_alive = false; }
    // Returns only the most recent shot and discards the older ones; empty when none is waiting.
    std::optional<media::CameraShot> take_newest() override {
        if (rig_->shots.empty()) return std::nullopt;
        media::CameraShot newest = std::move(rig_->shots.back());
        rig_->shots.clear();
        return newest;
    }
    std::optional<CoreError> failure() const override { return rig_->camera_failure; }

private:
    std::shared_ptr<Rig> rig_;
};

// Harness whose AppState is rebuilt with jobs that use the Rig, so the test controls the camera,
// the finder's results, the clock and when jobs run.
struct ReceiveHarness : Harness {
    std::shared_ptr<Rig> rig = std::make_shared<Rig>();

    ReceiveHarness() {
        // The harness's jobs are rebuilt with the fake devices.
        SystemServices services;
        services.environment = testing::fake_environment({{"GLINTPOST_CONFIG_DIR", config.path().string()}});
        Jobs jobs;
        // Jobs run at once on the calling thread unless hold_jobs is set; held work is run later
        // by the test.
        jobs.spawn = [shared = rig](std::function<void()> work) {
            if (shared->hold_jobs) {
                shared->held.push_back(std::move(work));
            } else {
                work();
            }
        };
        // Every pack reads as one file named notes.txt, whatever its bytes.
        jobs.read_pack = [](ByteView) -> Outcome<PackSummary> {
            return PackSummary{pack::PayloadKind::File, std::nullopt, {"notes.txt"}};
        };
        // Records the request in the base harness's fake and answers as if the Recent list now
        // held exactly that item.
        jobs.record_recent = [fake = fake](RecentRecordRequest request) {
            RecentItem item;
            item.title = request.record.title;
            fake->recorded.push_back(std::move(request.record));
            return RecentRecorded{item, request.ticket, {item}};
        };
        jobs.load_recent = [] { return std::vector<RecentItem>{}; };
        jobs.prepare_paths = [](const PreparePathsRequest&) { return Prepared{testing::prepared_send("a.txt")}; };
        auto shared = rig;
        jobs.receive_devices.open_camera = [shared]() -> std::unique_ptr<media::FrameFeed> {
            ++shared->camera_opens;
            if (!shared->camera_available) return nullptr;
            return std::make_unique<FakeFeed>(shared);
        };
        jobs.receive_devices.start_finder = [shared] {
            // The finder runs inline: each searched frame takes the next list from
            // codes_per_frame, or none once it is empty.
            return media::FinderThread::inline_for_tests([shared](const qr::CameraFrame&, codes::GridHint) {
                std::vector<Bytes> codes;
                if (!shared->codes_per_frame.empty()) {
                    codes = std::move(shared->codes_per_frame.front());
                    shared->codes_per_frame.pop_front();
                }
                return codes;
            });
        };
        // now reads the Rig's clock, so statistics and retry timing move only when the test
        // advances it.
        jobs.receive_devices.now = [shared] { return shared->now; };
        state = std::make_unique<AppState>(std::move(services), std::move(jobs), std::vector<std::filesystem::path>{});
    }

    // One camera frame whose search reads `codes`, then one window frame.
    void frame_with(std::vector<Bytes> codes, std::chrono::milliseconds later = 15ms) {
        rig->codes_per_frame.push_back(std::move(codes));
        media::CameraShot shot;
        // A 4×2 frame of 8 bytes; the finder ignores its content and returns the queued codes.
        shot.frame = qr::CameraFrame{4, 2, Bytes(8, 200)};
        shot.preview = Bytes(8, 200);
        rig->shots.push_back(std::move(shot));
        rig->now += later;
        state->begin_frame({});
    }
    // A window frame without a new camera frame.
    void idle(std::chrono::milliseconds later) {
        rig->now += later;
        state->begin_frame({});
    }
    const ReceiveFigures& figures() const { return state->receive().figures(); }
};

codes::LightSender sender_of(const Bytes& payload) {
    // Sender on the fixed Reliable profile whose header and packets feed the finder.
    auto sender = codes::LightSender::create(payload, codes::fixed_profile_params(codes::SpeedProfile::Reliable), 8);
    EXPECT_TRUE(sender) << sender.error().message();
    return std::move(*sender);
}

TEST(ReceiveLoopState, EachKindOfCodeMovesOnlyItsOwnFigure) {
    ReceiveHarness h;
    h.state->receive().start();
    ASSERT_TRUE(h.rig->camera_alive);
    EXPECT_TRUE(h.state->status().empty());
    const codes::LightSender sender = sender_of(random_bytes(3000, 7));

    // A foreign code: rejected by one, with the notice; the receiver's own counters stay.
    h.frame_with({to_bytes("hello")});
    EXPECT_EQ(h.figures().rejected, 1u);
    EXPECT_EQ(h.figures().accepted, 0u);
    EXPECT_EQ(h.figures().damaged, 0u);
    EXPECT_EQ(h.state->status(), Status::attention("Saw a code that is not a Glintpost packet."));

    // A damaged packet: only the damaged figure; the notice stays.
    Bytes damaged = sender.packet(1);
    // Flipping one bit at byte 20 turns a valid packet into one counted as damaged, not rejected.
    damaged[20] ^= 4;
    h.frame_with({damaged});
    EXPECT_EQ(h.figures().damaged, 1u);
    EXPECT_EQ(h.figures().rejected, 1u);
    EXPECT_EQ(h.figures().accepted, 0u);
    EXPECT_EQ(h.state->status(), Status::attention("Saw a code that is not a Glintpost packet."));

    // An accepted header: the header is known and the status line is cleared.
    h.frame_with({sender.header_packet()});
    EXPECT_EQ(h.figures().accepted, 1u);
    EXPECT_TRUE(h.figures().header_known);
    EXPECT_GT(h.figures().k, 0u);
    // Accepting the header clears the foreign-code notice that the two earlier frames left.
    EXPECT_TRUE(h.state->status().empty());
}

TEST(ReceiveLoopState, TheCompletingPacketDeliversAndTheRestOfItsFrameIsIgnored) {
    ReceiveHarness h;
    h.state->receive().start();
    const Bytes payload = random_bytes(2000, 3);
    const codes::LightSender sender = sender_of(payload);
    std::vector<Bytes> all{sender.header_packet()};
    // The header and 40 packets are enough for 2000 bytes, so this one frame completes the
    // transfer.
    for (std::uint64_t i = 0; i < 40; ++i) all.push_back(sender.packet(i));
    all.push_back(to_bytes("hello"));  // after completion: not counted
    h.frame_with(all);
    // Completion stops receiving and releases the camera within the same frame, before any events
    // are drained.
    EXPECT_FALSE(h.state->receive().receiving());
    EXPECT_FALSE(h.rig->camera_alive);
    // Delivery goes through the event queue: only after drain_events is the screen Received and
    // the pack recorded with the Codes method.
    h.state->drain_events();
    EXPECT_EQ(h.state->screen(), Screen::Received);
    ASSERT_EQ(h.fake->recorded.size(), 1u);
    EXPECT_EQ(h.fake->recorded[0].pack, payload);
    EXPECT_EQ(h.fake->recorded[0].method, app::TransferMethod::Codes);
    EXPECT_EQ(h.figures().rejected, 0u);
    EXPECT_TRUE(h.state->status().empty());
}

TEST(ReceiveLoopState, AWifiTicketIsHandedOverOncePerReceive) {
    ReceiveHarness h;
    h.state->receive().start();
    const Bytes ticket = to_bytes(wifi::format_ticket("Anna's laptop", "192.168.1.20", 40123, "0420"));
    // The same ticket appears twice in one frame and once in the next; poll hands it over only the
    // first time.
    h.rig->codes_per_frame.push_back({ticket, ticket});
    h.rig->shots.push_back(media::CameraShot{qr::CameraFrame{2, 2, Bytes(4, 0)}, Bytes(4, 0), {}});
    const ReceivePoll first = h.state->receive().poll();
    ASSERT_EQ(first.tickets.size(), 1u);
    EXPECT_EQ(first.tickets[0], std::string(as_text(ticket)));
    // A ticket is not counted as a foreign code.
    EXPECT_EQ(h.figures().rejected, 0u);
    h.rig->codes_per_frame.push_back({ticket});
    h.rig->shots.push_back(media::CameraShot{qr::CameraFrame{2, 2, Bytes(4, 0)}, Bytes(4, 0), {}});
    EXPECT_TRUE(h.state->receive().poll().tickets.empty());
}

TEST(ReceiveLoopState, OnlyTheNewestCameraFrameIsShownAndCounted) {
    ReceiveHarness h;
    h.state->receive().start();
    // Three shots wait at once; take_newest keeps only the last, whose byte is 2.
    for (int i = 0; i < 3; ++i) {
        media::CameraShot shot{
            qr::CameraFrame{1, 1, Bytes{static_cast<std::uint8_t>(i)}}, Bytes(1, static_cast<std::uint8_t>(i)), {}};
        h.rig->shots.push_back(std::move(shot));
    }
    h.idle(15ms);
    EXPECT_TRUE(h.state->receive().has_camera_frame());
    auto preview = h.state->receive().take_preview();
    ASSERT_TRUE(preview.has_value());
    EXPECT_EQ(preview->grey, Bytes(1, 2));
    EXPECT_FALSE(h.state->receive().take_preview().has_value());  // once per frame
    // Over the 1.015 s since start (15 ms plus 1000 ms) one camera frame was processed, so the
    // rate is 1 / 1.015.
    h.idle(1000ms);
    EXPECT_FLOAT_EQ(h.state->receive().stats().camera_fps(), 1.0f / 1.015f);
}

TEST(ReceiveStats, HintsAfterEachSecond) {
    struct Case {
        const char* name;
        int frames;
        int codes_per_frame;
        std::uint64_t accepted;
        const char* hint;
    };
    // Per second: 30 frames with no code give the no-code hint, codes seen but none accepted give
    // the codes-seen hint, and while accepting, 5 processed frames draw the point-closer hint
    // where 12 do not.
    const Case cases[] = {
        {"camera covered", 30, 0, 0, kHintNoCode},
        {"codes seen, none accepted", 30, 1, 0, kHintCodesSeen},
        {"accepting, but the finder is slow", 5, 2, 10, kHintPointCloser},
        {"accepting at a good rate", 12, 2, 10, ""},
    };
    for (const Case& c : cases) {
        ReceiveStats stats;
        const ReceiveClock::time_point start{};
        stats.restart(start);
        for (int i = 0; i < c.frames; ++i) stats.count_processed_frame(c.codes_per_frame);
        stats.tick(start + 999ms, 0, c.accepted);
        EXPECT_EQ(stats.hint(), "") << c.name << ": not before a whole second";
        // At 1000 ms the interval closes: 2048 new bytes in one second make 2.0 KB/s, and the
        // codes figure is frames × codes per frame.
        stats.tick(start + 1000ms, 2048, c.accepted);
        EXPECT_EQ(stats.hint(), c.hint) << c.name;
        EXPECT_FLOAT_EQ(stats.processed_fps(), static_cast<float>(c.frames)) << c.name;
        EXPECT_EQ(stats.codes_in_interval(), static_cast<std::uint64_t>(c.frames * c.codes_per_frame)) << c.name;
        EXPECT_DOUBLE_EQ(stats.kb_per_second(), 2.0) << c.name;
    }
}

TEST(ReceiveStats, TheCodesFigureIsACountPerIntervalAndKbPerSecondCountsOnlyNewBytes) {
    ReceiveStats stats;
    const ReceiveClock::time_point start{};
    stats.restart(start);
    stats.count_processed_frame(3);
    // The interval lasted two seconds: 4096 bytes make 2.0 KB/s, while the 3 codes stay a plain
    // count.
    stats.tick(start + 2000ms, 4096, 1);
    EXPECT_EQ(stats.codes_in_interval(), 3u);  // not divided by two seconds
    EXPECT_DOUBLE_EQ(stats.kb_per_second(), 2.0);
    // The byte total is unchanged at 4096, so this second adds 0 KB/s and the codes count restarts
    // at 0.
    stats.tick(start + 3000ms, 4096, 1);
    EXPECT_EQ(stats.codes_in_interval(), 0u);
    EXPECT_DOUBLE_EQ(stats.kb_per_second(), 0.0);
}

TEST(ReceiveLoopState, CoveredCameraReadsNoCodeHintAfterOneSecond) {
    ReceiveHarness h;
    h.state->receive().start();
    // 70 frames at 15 ms each span 1050 ms, past the first one-second tick.
    for (int i = 0; i < 70; ++i) h.frame_with({}, 15ms);
    EXPECT_EQ(h.state->receive().stats().hint(), kHintNoCode);
}

TEST(ReceiveLoopState, NoCameraOrALostCameraSaysSoOnTheStatusLine) {
    {
        ReceiveHarness h;
        // With no camera the page still opens, with an error status.
        h.rig->camera_available = false;
        h.state->receive().start();
        EXPECT_EQ(h.state->screen(), Screen::Receive);
        EXPECT_EQ(h.state->status(), Status::error(kNoCameraText));
        h.idle(15ms);  // nothing to poll, nothing breaks
    }
    {
        ReceiveHarness h;
        h.state->receive().start();
        // A failure reported by the open feed turns into the same no-camera error and releases the
        // feed, leaving the page on Receive.
        h.rig->camera_failure = CoreError::media("/dev/video0: No such device", ErrorCategory::FileSystem);
        h.idle(15ms);
        EXPECT_EQ(h.state->status(), Status::error(kNoCameraText));
        EXPECT_FALSE(h.rig->camera_alive);  // released
        EXPECT_EQ(h.state->screen(), Screen::Receive);
    }
}

// A camera unplugged mid-receive is opened again every second until it is
// back; the receive goes on where it was. Leaving the page ends the tries.
TEST(ReceiveLoopState, AnUnpluggedCameraIsTriedAgainUntilItIsBack) {
    ReceiveHarness h;
    h.state->receive().start();
    const codes::LightSender sender = sender_of(random_bytes(3000, 9));
    // The header plus packet 0 give some progress before the camera goes away.
    h.frame_with({sender.header_packet(), sender.packet(0)});
    const double progress = h.figures().progress;
    ASSERT_GT(progress, 0.0);

    h.rig->camera_failure = CoreError::media("/dev/video0: No such device", ErrorCategory::FileSystem);
    // The feed now fails and reopening finds nothing, as when the camera is unplugged.
    h.rig->camera_available = false;
    h.idle(15ms);
    // Mid-receive the loss is an attention notice, unlike the error used when no camera opens at
    // the start, and receiving continues.
    EXPECT_EQ(h.state->status(), Status::attention(kCameraLostText));
    EXPECT_FALSE(h.rig->camera_alive);
    EXPECT_FALSE(h.state->receive().has_camera_frame());  // not the last picture, frozen
    EXPECT_FALSE(h.state->textures().contains("cam"));
    EXPECT_TRUE(h.state->receive().receiving());
    EXPECT_EQ(h.state->screen(), Screen::Receive);
    // Counts tries from here so the one-second spacing can be checked.
    const int opens = h.rig->camera_opens;

    h.idle(900ms);
    EXPECT_EQ(h.rig->camera_opens, opens) << "not before a second has passed";
    // 1100 ms after the loss the first retry has happened; each further 1000 ms adds one.
    h.idle(200ms);
    EXPECT_EQ(h.rig->camera_opens, opens + 1);
    EXPECT_EQ(h.state->status(), Status::attention(kCameraLostText));
    h.idle(1000ms);
    EXPECT_EQ(h.rig->camera_opens, opens + 2);

    // Plugged in again: the next try opens it, and its first frame takes
    // the message away; what was received stays.
    h.rig->camera_failure.reset();
    h.rig->camera_available = true;
    h.idle(1000ms);
    EXPECT_TRUE(h.rig->camera_alive);
    // The reopened feed's first frame clears the notice, and packet 1 adds to the progress kept
    // from before the loss.
    h.frame_with({sender.packet(1)});
    EXPECT_TRUE(h.state->status().empty());
    EXPECT_GT(h.figures().progress, progress);

    // After Back nothing is opened any more.
    h.state->go_back();
    // One frame lets the state act on leaving before the tries are counted.
    h.state->begin_frame({});
    const int after_back = h.rig->camera_opens;
    h.idle(3000ms);
    EXPECT_EQ(h.rig->camera_opens, after_back);
    EXPECT_FALSE(h.rig->camera_alive);
}

// The camera's message does not cover one of the receive itself.
TEST(ReceiveLoopState, ALostCameraLeavesTheReceivesOwnMessage) {
    ReceiveHarness h;
    h.state->receive().start();
    h.frame_with({to_bytes("hello")});
    // A foreign code has already put its own attention notice on the status line.
    ASSERT_EQ(h.state->status(), Status::attention(kForeignCodeText));
    h.rig->camera_failure = CoreError::media("gone", ErrorCategory::FileSystem);
    h.idle(15ms);
    // The camera's loss does not replace that notice, though the feed is still released.
    EXPECT_EQ(h.state->status(), Status::attention(kForeignCodeText));
    EXPECT_FALSE(h.rig->camera_alive);
}

// Every way of leaving the Receive page stops the camera and the finder.
TEST(ReceiveLoopState, LeavingTheReceivePageInAnyWayStopsTheCamera) {
    struct Case {
        const char* name;
        std::function<void(AppState&)> leave;
    };
    // Leaving by a preparation, a dropped file, Back, Settings or Help; a frame after each lets
    // the state act on the screen change.
    const Case cases[] = {
        {"a preparation that succeeded", [](AppState& s) { s.apply_event(Prepared{testing::prepared_send("a.txt")}); }},
        {"a dropped file", [](AppState& s) { s.send().start_prepare_paths({"/tmp/a.txt"}, false); }},
        {"Back", [](AppState& s) { s.go_back(); }},
        {"Settings", [](AppState& s) { s.open_settings(); }},
        {"Help", [](AppState& s) { s.open_help(std::nullopt); }},
    };
    for (const Case& c : cases) {
        ReceiveHarness h;
        h.state->receive().start();
        ASSERT_TRUE(h.rig->camera_alive) << c.name;
        c.leave(*h.state);
        h.state->begin_frame({});
        EXPECT_NE(h.state->screen(), Screen::Receive) << c.name;
        EXPECT_FALSE(h.state->receive().receiving()) << c.name;
        EXPECT_FALSE(h.rig->camera_alive) << c.name;
        // The "cam" texture must be gone as well.
        EXPECT_FALSE(h.state->textures().contains("cam")) << c.name;
    }
}

// Leaving Receive part way through a codes transfer, in any way, keeps its
// pieces for the next visit, which says so and finishes it.
TEST(ReceiveLoopState, ATransferLeftPartWayIsPickedUpOnReturn) {
    struct Case {
        const char* name;
        std::function<void(AppState&)> leave;
    };
    const Case cases[] = {
        {"Back", [](AppState& s) { s.go_back(); }},
        {"Home", [](AppState& s) { s.go_home(); }},
        {"Settings", [](AppState& s) { s.open_settings(); }},
        {"a dropped file", [](AppState& s) { s.send().start_prepare_paths({"/tmp/a.txt"}, false); }},
    };
    // 6000 bytes need more than the header and three packets, so after the first frame progress
    // stays between 0 and 1.
    const Bytes payload = random_bytes(6000, 11);
    const codes::LightSender sender = sender_of(payload);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReceiveHarness h;
        h.state->receive().start();
        std::vector<Bytes> some{sender.header_packet()};
        for (std::uint64_t i = 0; i < 3; ++i) some.push_back(sender.packet(i));
        h.frame_with(some);
        const ReceiveFigures before = h.figures();
        ASSERT_TRUE(before.header_known);
        ASSERT_GT(before.progress, 0.0);
        ASSERT_LT(before.progress, 1.0);

        c.leave(*h.state);
        h.state->begin_frame({});
        EXPECT_FALSE(h.rig->camera_alive);
        // Leaving keeps the partial transfer while no Receive page is open.
        EXPECT_TRUE(h.state->receive().holds_partial_transfer());

        // go_home in between must not drop it; start then takes it back, so holds_partial_transfer
        // turns false while the figures match those from before leaving.
        h.state->go_home();
        h.state->receive().start();
        EXPECT_EQ(h.state->screen(), Screen::Receive);
        EXPECT_FALSE(h.state->receive().holds_partial_transfer());
        EXPECT_DOUBLE_EQ(h.figures().progress, before.progress);
        EXPECT_EQ(h.figures().distinct, before.distinct);
        EXPECT_EQ(h.state->status().kind, StatusClass::Attention);
        // The attention notice names the progress as a rounded percentage, such as "5%" for a
        // progress of 0.049.
        EXPECT_NE(h.state->status().text.find(fmt::format("{}%", std::lround(before.progress * 100))),
                  std::string::npos)
            << h.state->status().text;

        // The notice stays a few seconds while pieces arrive, then they clear it.
        h.frame_with({sender.packet(3)}, 1s);
        EXPECT_EQ(h.state->status().kind, StatusClass::Attention);
        // One second after returning the notice is still up; six seconds after, with a new piece
        // arriving, it is gone.
        h.frame_with({sender.packet(4)}, 5s);
        EXPECT_TRUE(h.state->status().empty());

        // The rest of the same transfer completes it.
        std::vector<Bytes> rest;
        // Packets 5 to 59 finish it; the recorded pack equals the original 6000 bytes.
        for (std::uint64_t i = 5; i < 60; ++i) rest.push_back(sender.packet(i));
        h.frame_with(rest);
        h.state->drain_events();
        EXPECT_EQ(h.state->screen(), Screen::Received);
        ASSERT_EQ(h.fake->recorded.size(), 1u);
        EXPECT_EQ(h.fake->recorded[0].pack, payload);
        EXPECT_FALSE(h.state->receive().holds_partial_transfer());
    }
}

TEST(ReceiveLoopState, OnlyATransferUnderWayIsKeptWhenLeaving) {
    const codes::LightSender sender = sender_of(random_bytes(2000, 4));
    struct Case {
        const char* name;
        std::vector<Bytes> codes;
    };
    // The header and 40 packets complete the 2000-byte transfer, as in the delivery test above.
    std::vector<Bytes> whole{sender.header_packet()};
    for (std::uint64_t i = 0; i < 40; ++i) whole.push_back(sender.packet(i));
    // Pieces without their header cannot be told apart from another transfer's.
    const Case cases[] = {{"nothing read", {}}, {"no header yet", {sender.packet(0)}}, {"complete", whole}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReceiveHarness h;
        h.state->receive().start();
        h.frame_with(c.codes);
        h.state->go_home();
        EXPECT_FALSE(h.state->receive().holds_partial_transfer());
        h.state->receive().start();
        EXPECT_FALSE(h.figures().header_known);
        EXPECT_DOUBLE_EQ(h.figures().progress, 0.0);
    }
}

TEST(ReceiveLoopState, ARecordingTheUserWalkedAwayFromStillKeepsTheItem) {
    ReceiveHarness h;
    // The recording job is started, the user goes home before it reports.
    h.rig->hold_jobs = true;
    // Held jobs leave the recording unfinished, so the Received view shows it as recording and a
    // job counts as busy.
    h.state->finish_received(to_bytes("GPPK pack"), app::TransferMethod::Codes);
    EXPECT_EQ(h.state->screen(), Screen::Received);
    ASSERT_TRUE(h.state->receive().received_view().has_value());
    EXPECT_TRUE(h.state->receive().received_view()->recording);
    EXPECT_TRUE(h.state->any_job_busy());
    h.state->go_home();
    EXPECT_FALSE(h.state->receive().received_view().has_value());
    // Running the held recording after go_home still records the item and adds it to Recent,
    // without bringing back the Received screen.
    for (auto& work : h.rig->held) work();
    h.state->drain_events();
    EXPECT_EQ(h.state->screen(), Screen::Home);
    EXPECT_FALSE(h.state->receive().received_view().has_value());
    EXPECT_EQ(h.fake->recorded.size(), 1u);
    EXPECT_EQ(h.state->recent().items().size(), 1u);
}

TEST(ReceiveLoopState, UnlockWithAnEmptyPasswordAsksForOne) {
    ReceiveHarness h;
    Bytes sealed = to_bytes("GPSL");
    sealed.resize(100, 0);
    h.state->finish_received(sealed, app::TransferMethod::Codes);
    ASSERT_EQ(h.state->screen(), Screen::Unlock);
    // start_unlock with no password typed only asks for one and starts no job.
    h.state->receive().start_unlock();
    EXPECT_EQ(h.state->receive().unlock_message(), "Enter the password.");
    EXPECT_FALSE(h.state->receive().unlock_busy());
}

}  // namespace
}  // namespace glint::desktop
