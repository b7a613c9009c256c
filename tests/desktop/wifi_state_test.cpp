// The Wi-Fi send panel, the receive prompt and nearby discovery in the
// window's state, with fake workers and a fake discovery.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include <fmt/format.h>

#include "glint/pack/pack.hpp"
#include "glint/wifi/payload_source.hpp"
#include "glint/wifi/ticket.hpp"
#include "glint/wifi/transfer.hpp"
#include "state/app_state.hpp"
#include "test_support.hpp"

namespace glint::desktop {
namespace {

using testing::content_of;
using testing::Harness;
using testing::prepared_send;
using testing::spool_of;
using testing::to_bytes;

// Reads the whole source from offset 0 into a buffer sized to source.size(). A failed read returns
// an empty buffer, so a comparison against the expected bytes fails instead of the test reading
// garbage.
Bytes bytes_of(const wifi::PayloadSource& source) {
    Bytes bytes(static_cast<std::size_t>(source.size()));
    if (!source.read(0, bytes)) return {};
    return bytes;
}

// What the fake workers and the fake discovery were asked to do.
struct WifiLog {
    // Each OfferWorkerInput the fake start_offer accepted, in call order. Tests reach a send's
    // events and cancel flag by this index, so offers[1] is the second start_wifi_send.
    std::vector<wifi::OfferWorkerInput> offers;
    std::vector<wifi::FetchWorkerInput> fetches;
    // Text lines "advertise <name> <port> <mode>" or "withdraw", appended by every FakeDiscovery
    // sharing this log. Tests usually look only at back().
    std::vector<std::string> discovery_calls;
    // What snapshot() returns on each call. Tests replace it before a frame to say which senders
    // are announced at that moment.
    std::vector<nearby::NearbyPeer> peers;
    // Handed out once: take_notice() empties it, so a notice set here reaches at most one frame.
    std::optional<std::string> notice;
    // Counts start_discovery calls, so a test can tell a restart of discovery from one that kept
    // running.
    int discoveries_started = 0;
    Result<wifi::SocketAddress> ticket_address = wifi::SocketAddress{wifi::IpAddress::v4(192, 168, 1, 20), 0};
    // When set, the fake listen fails before any socket is opened.
    bool listen_fails = false;
    // When set, both start_offer and start_fetch fail before recording anything, so offers and
    // fetches stay empty.
    bool start_fails = false;
};

// Discovery that talks to no network: it records advertise and withdraw in the shared log and
// serves the log's peers and notice.
class FakeDiscovery final : public nearby::Discovery {
public:
    // The log is shared with the workers and the test, so calls made through the state show up
    // where the test can read them.
    explicit FakeDiscovery(std::shared_ptr<WifiLog> log) : log_(std::move(log)) {}
    // The port is logged as given, so tests can match it against the port the listener actually
    // got.
    void advertise(const std::string& name, std::uint16_t port, const std::string& mode) override {
        log_->discovery_calls.push_back(fmt::format("advertise {} {} {}", name, port, mode));
        advertising_ = true;
    }
    void withdraw() override {
        log_->discovery_calls.push_back("withdraw");
        advertising_ = false;
    }
    // Reflects only this instance's last advertise or withdraw, not other instances on the same
    // log.
    bool advertising() const override { return advertising_; }
    // Returns a copy of the log's peers on every call, so changing log->peers between frames
    // changes what the next frame sees.
    std::vector<nearby::NearbyPeer> snapshot() override { return log_->peers; }
    // std::exchange returns the current notice and leaves nullopt behind, which is how "said once"
    // is enforced.
    std::optional<std::string> take_notice() override { return std::exchange(log_->notice, std::nullopt); }

private:
    std::shared_ptr<WifiLog> log_;
    bool advertising_ = false;
};

// Builds WifiWorkers whose lambdas each hold a copy of the shared log, so the log lives as long as
// any worker function that still uses it.
WifiWorkers fake_workers(const std::shared_ptr<WifiLog>& log) {
    WifiWorkers w;
    w.ticket_address = [log] { return log->ticket_address; };
    w.listen = [log]() -> Result<wifi::TcpListener> {
        if (log->listen_fails) return fail(CoreError::io("address in use"));
        return wifi::listen_on({wifi::IpAddress::v4(127, 0, 0, 1), 0});
    };
    // A fixed PIN lets tests predict the ticket text and the offer's pin.
    w.new_pin = [] { return std::string("0042"); };
    // The input is moved into the log only on success, so a refused start leaves no offer behind.
    w.start_offer = [log](wifi::OfferWorkerInput input) -> Result<void> {
        if (log->start_fails) return fail(CoreError::io("no threads"));
        log->offers.push_back(std::move(input));
        return {};
    };
    w.start_fetch = [log](wifi::FetchWorkerInput input) -> Result<void> {
        if (log->start_fails) return fail(CoreError::io("no threads"));
        log->fetches.push_back(std::move(input));
        return {};
    };
    // Each call makes a new FakeDiscovery on the same log; restarting discovery through the
    // settings therefore raises discoveries_started.
    w.start_discovery = [log]() -> std::unique_ptr<nearby::Discovery> {
        ++log->discoveries_started;
        return std::make_unique<FakeDiscovery>(log);
    };
    return w;
}

// A nearby sender announcing "offer" at 192.168.1.<last_octet>:<port>, stamped with the current
// time. The name fills two of the fields. Same name and address with a different port stands for a
// different send.
nearby::NearbyPeer peer(const std::string& name, std::uint8_t last_octet, std::uint16_t port = 5000) {
    return {name, "offer", name, nearby::Clock::now(), {wifi::IpAddress::v4(192, 168, 1, last_octet), port}};
}

// Member order matters: log is declared before h so fake_workers(log) sees a live pointer, and
// state binds to h.state only after h is built.
struct WifiHarness {
    std::shared_ptr<WifiLog> log = std::make_shared<WifiLog>();
    Harness h{{}, fake_workers(log)};
    AppState& state = *h.state;

    // "Desk" is this device's own name. It appears in the ticket and in advertise, and a peer with
    // this name is never offered.
    WifiHarness() { state.settings().edit().device_name = "Desk"; }
    // Applies a Prepared event, which leaves the state on Ready. The default payload "the payload"
    // is 11 bytes, which is the progress total the tests expect.
    void make_ready(PreparedSend send = prepared_send("notes.txt", "the payload")) {
        state.apply_event(Prepared{std::move(send)});
    }
    // at() throws if no offer with that index was started, turning a missing send into a test
    // error rather than undefined behaviour.
    wifi::WifiEvents& offer_events(std::size_t i = 0) { return *log->offers.at(i).events; }
};

// --- The send panel -------------------------------------------------------------------

TEST(WifiSend, RefusalsLeaveReadyWithTheirMessage) {
    // One refusal: a name for the trace, a change made after Ready, and the exact status that must
    // follow.
    struct Case {
        const char* name;
        std::function<void(WifiHarness&)> arrange;
        Status status;
    };
    const Case cases[] = {
        {"password on", [](WifiHarness& w) { w.state.send().set_password_on(true); },
         Status::attention("Wi-Fi is already encrypted with its PIN. Turn off the password to use Wi-Fi.")},
        {"Wi-Fi off", [](WifiHarness& w) { w.state.settings().edit().fast_enabled = false; },
         Status::error("This Wi-Fi is turned off in Settings.")},
        {"public address",
         [](WifiHarness& w) {
             // Port 0 here too; only the address matters for the refusal.
             w.log->ticket_address = wifi::SocketAddress{wifi::IpAddress::v4(8, 8, 8, 8), 0};
         },
         Status::error("No local address (WAN dropped).")},
        {"no address", [](WifiHarness& w) { w.log->ticket_address = fail(CoreError::bind_address_not_allowed("x")); },
         Status::error("No local address (WAN dropped).")},
        {"cannot listen", [](WifiHarness& w) { w.log->listen_fails = true; },
         Status::error("Could not listen on this Wi-Fi.")},
        {"no worker thread", [](WifiHarness& w) { w.log->start_fails = true; },
         Status::error("Could not start the Wi-Fi send.")},
    };
    // A fresh harness per case, so a flag set by one case cannot leak into the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WifiHarness w;
        w.make_ready();
        // Arranged after make_ready, so the send is prepared and only the arranged condition
        // stands in the way.
        c.arrange(w);
        w.state.start_wifi_send();
        // A refusal keeps the Ready page with its message and starts nothing: no offer reaches the
        // worker and nothing is advertised.
        EXPECT_EQ(w.state.screen(), Screen::Ready);
        EXPECT_EQ(w.state.status(), c.status);
        EXPECT_TRUE(w.log->offers.empty());
        EXPECT_FALSE(w.state.wifi().mdns_registered());
    }

    // With nothing prepared, start_wifi_send does nothing at all: the state stays Home and no
    // status is set.
    WifiHarness nothing;
    nothing.state.start_wifi_send();
    EXPECT_EQ(nothing.state.screen(), Screen::Home);
    EXPECT_EQ(nothing.state.status().text, "");
}

// A started send puts the state on WifiWaiting with PIN, ticket, advertise and a zeroed progress
// all set before any frame runs.
TEST(WifiSend, StartShowsPinTicketAndProgressAndAnnouncesTheSend) {
    WifiHarness w;
    w.make_ready();
    w.state.start_wifi_send();
    ASSERT_EQ(w.state.screen(), Screen::WifiWaiting);
    ASSERT_EQ(w.log->offers.size(), 1u);
    const wifi::OfferWorkerInput& offer = w.log->offers[0];
    // The listener was bound to port 0, so the real port is only known from the listener handed to
    // the worker.
    const auto port = wifi::local_address(offer.listener)->port;
    const WifiState& wifi = w.state.wifi();
    EXPECT_EQ(wifi.pin(), "0042");
    EXPECT_EQ(offer.pin, "0042");
    // The offered payload is the prepared bytes themselves.
    EXPECT_EQ(bytes_of(*offer.payload), to_bytes("the payload"));
    EXPECT_FALSE(offer.cancel->load());
    // The ticket names the chosen address, with the port the listener got.
    EXPECT_EQ(wifi.ticket_text(), fmt::format("GPTK1|Desk|192.168.1.20|{}|0042", port));
    // Besides the text, a ticket image is prepared for display.
    EXPECT_TRUE(wifi.ticket_image().has_value());
    EXPECT_EQ(w.log->discovery_calls.back(), fmt::format("advertise Desk {} offer", port));
    EXPECT_TRUE(wifi.mdns_registered());
    EXPECT_TRUE(wifi.progress().present);
    EXPECT_EQ(wifi.progress().done, 0u);
    // 11 is the length of "the payload", the default prepared send.
    EXPECT_EQ(wifi.progress().total, 11u);
    EXPECT_EQ(wifi.direction(), WifiDirection::Sending);
    // The panel serves the running transfer from its first frame.
    EXPECT_EQ(w.state.begin_frame({}), RepaintRequest::after(0.015));
    EXPECT_EQ(w.state.screen(), Screen::WifiSending);
}

// Progress from the worker is applied on the next frame; a success result ends the send, records
// it once and clears the panel.
TEST(WifiSend, WorkerProgressThenReceiptRecordsTheSendAndGoesHome) {
    WifiHarness w;
    w.make_ready();
    w.state.start_wifi_send();
    w.offer_events().progress(4, 11);
    w.state.begin_frame({});
    EXPECT_EQ(w.state.wifi().progress().done, 4u);
    // Progress alone records nothing; only the worker's final result does.
    EXPECT_TRUE(w.h.fake->recorded.empty());
    // An empty result is success.
    w.offer_events().sent({});
    w.state.begin_frame({});
    EXPECT_EQ(w.state.screen(), Screen::Home);
    EXPECT_EQ(w.state.status(), Status::done("Sent on this Wi-Fi."));
    ASSERT_EQ(w.h.fake->recorded.size(), 1u);
    EXPECT_EQ(w.h.fake->recorded[0].method, app::TransferMethod::WiFi);
    EXPECT_EQ(w.h.fake->recorded[0].direction, Direction::Sent);
    EXPECT_FALSE(w.state.wifi().progress().present);
    // Ending the send withdraws the announcement.
    EXPECT_FALSE(w.state.wifi().mdns_registered());
}

// Back cancels the running offer, withdraws the announcement and drops the ticket image, even
// before the worker has answered.
TEST(WifiSend, BackCancelsWithdrawsAndTheCancelledEndIsShownOnReady) {
    WifiHarness w;
    w.make_ready();
    w.state.start_wifi_send();
    // Adds a texture named "ticket" so the test can see that go_back removes it.
    w.state.textures().add("ticket");
    w.state.go_back();
    EXPECT_EQ(w.state.screen(), Screen::Ready);
    EXPECT_TRUE(w.log->offers[0].cancel->load());
    EXPECT_EQ(w.log->discovery_calls.back(), "withdraw");
    EXPECT_FALSE(w.state.textures().contains("ticket"));
    // The worker's cancelled result arrives after Back; it is turned into a status on the Ready
    // page rather than ignored.
    w.offer_events().sent(fail(CoreError::cancelled()));
    w.state.begin_frame({});
    EXPECT_EQ(w.state.status(), Status::attention("Cancelled.  You can still show codes on this screen."));
    EXPECT_EQ(w.state.screen(), Screen::Ready);
}

// The end of a send reads in words, capitalised like every other job error.
TEST(WifiSend, AFailedSendSaysWhatHappened) {
    // Each error the worker may report, paired with the words the Ready page must start with.
    const std::pair<CoreError, const char*> cases[] = {
        {CoreError::cancelled(), "Cancelled."},
        {wifi::receiver_stopped(), "The other device stopped receiving."},
        {CoreError::too_many_wrong_pins(), "Too many wrong PIN attempts; start the send again"},
        {CoreError::fast("peer declined"), "Fast: peer declined"},
        {CoreError::io("no receipt"), "Io: no receipt"},
    };
    for (const auto& [error, text] : cases) {
        SCOPED_TRACE(text);
        WifiHarness w;
        w.make_ready();
        w.state.start_wifi_send();
        w.offer_events().sent(fail(error));
        w.state.begin_frame({});
        // Each message is followed by two spaces and the same hint, whatever the error.
        EXPECT_EQ(w.state.status().text, std::string(text) + "  You can still show codes on this screen.");
    }
}

// The receiver's user stopped: the sender says so instead of waiting for a
// reconnection that will not come.
TEST(WifiSend, AReceiverThatStoppedIsNamedOnReady) {
    // A failure after progress had moved the panel to WifiSending still returns to Ready.
    WifiHarness w;
    w.make_ready();
    w.state.start_wifi_send();
    w.offer_events().progress(1, 10);
    w.state.begin_frame({});
    EXPECT_EQ(w.state.screen(), Screen::WifiSending);
    w.offer_events().sent(fail(wifi::receiver_stopped()));
    w.state.begin_frame({});
    EXPECT_EQ(w.state.status().text, "The other device stopped receiving.  You can still show codes on this screen.");
    EXPECT_EQ(w.state.screen(), Screen::Ready);
    // A failed send is not recorded.
    EXPECT_TRUE(w.h.fake->recorded.empty());
}

// Opening help from the waiting panel keeps the send running; Back returns to the panel rather
// than to Ready.
TEST(WifiSend, HelpFromThePanelKeepsTheSendAndBackReturnsToIt) {
    WifiHarness w;
    w.make_ready();
    w.state.start_wifi_send();
    ASSERT_EQ(w.state.screen(), Screen::WifiWaiting);
    w.state.open_help("trouble");
    EXPECT_EQ(w.state.screen(), Screen::HelpPage);
    EXPECT_EQ(w.state.help().topic(), "trouble");
    EXPECT_TRUE(w.state.help().is_open("trouble"));
    EXPECT_FALSE(w.log->offers[0].cancel->load());  // reading help does not end the send
    w.state.go_back();
    // No frame ran, so the panel is still in its WifiWaiting state with the same PIN.
    EXPECT_EQ(w.state.screen(), Screen::WifiWaiting);
    EXPECT_EQ(w.state.wifi().pin(), "0042");
}

// Switching to codes cancels the Wi-Fi offer but hands its payload to codes. The worker's late
// cancelled result must not pull the user off the Codes page.
TEST(WifiSend, ShowCodesInsteadLeavesTheSendAndItsEndDoesNotTakeTheCodesAway) {
    WifiHarness w;
    w.make_ready();
    w.state.start_wifi_send();
    w.state.show_codes_instead_of_wifi();
    EXPECT_EQ(w.state.screen(), Screen::Codes);
    // The offer is cancelled at once, without waiting for the worker.
    EXPECT_TRUE(w.log->offers[0].cancel->load());
    ASSERT_NE(w.state.send().codes_payload(), nullptr);
    EXPECT_EQ(*w.state.send().codes_payload(), to_bytes("the payload"));
    w.offer_events().sent(fail(CoreError::cancelled()));
    w.state.begin_frame({});
    // The late cancellation leaves the Codes page in place.
    EXPECT_EQ(w.state.screen(), Screen::Codes);
}

// Every send gets its own events and cancel flag; results from an earlier one are dropped even
// when they arrive in the same frame as the next send's first frame.
TEST(WifiSend, EventsOfAnEarlierSendDoNotTouchTheNextOne) {
    WifiHarness w;
    w.make_ready();
    w.state.start_wifi_send();
    w.state.go_back();
    w.state.start_wifi_send();
    ASSERT_EQ(w.log->offers.size(), 2u);
    // Starting the second send leaves the first one's cancel set and the new one's clear.
    EXPECT_TRUE(w.log->offers[0].cancel->load());
    EXPECT_FALSE(w.log->offers[1].cancel->load());
    // Both progress and a result from the first send reach the state before the frame; neither
    // shows.
    w.offer_events(0).progress(9, 11);
    w.offer_events(0).sent(fail(CoreError::cancelled()));
    w.state.begin_frame({});
    // The frame still moves the new send to WifiSending, with its own progress at 0 and its
    // announcement kept.
    EXPECT_EQ(w.state.screen(), Screen::WifiSending);
    EXPECT_EQ(w.state.wifi().progress().done, 0u);
    EXPECT_TRUE(w.state.wifi().mdns_registered());
    EXPECT_EQ(w.state.status().text, "");
    // Home reset: whatever the worker still says is ignored.
    w.state.go_home();
    // After going home, even success from the current send records nothing.
    w.offer_events(1).sent({});
    w.state.begin_frame({});
    EXPECT_TRUE(w.h.fake->recorded.empty());
    EXPECT_EQ(w.state.status().text, "");
}

// With the smaller-photo setting, the memory copy may be replaced; Wi-Fi must still offer the
// original prepared bytes.
TEST(WifiSend, TheOriginalPhotoIsWhatWifiSends) {
    WifiHarness w;
    PreparedSend send = prepared_send("big.jpg", "original pack");
    // A photo of 900000 bytes at the given path; the setting below asks for a smaller copy of it.
    send.photo = PhotoCandidate{"/photos/big.jpg", "big.jpg", 900000, nullptr};
    w.state.settings().edit().large_photos = app::LargePhotos::Smaller;
    w.make_ready(std::move(send));
    // One frame is needed before the smaller copy is in use.
    w.state.begin_frame({});
    ASSERT_TRUE(w.state.send().photo().smaller_in_use());
    w.state.start_wifi_send();
    ASSERT_EQ(w.log->offers.size(), 1u);
    // The offer carries "original pack", not the smaller copy.
    EXPECT_EQ(bytes_of(*w.log->offers[0].payload), to_bytes("original pack"));
}

// A pack too large for codes is prepared in a file: Wi-Fi reads it from there
// and the recent list keeps it from there; codes, paper and the lock refuse
// it without touching the empty bytes in memory.
TEST(WifiSend, APackInAFileGoesByWifiOnly) {
    // 200 << 20 is 209715200, the first number in the cap message below; the file holds only 12
    // bytes.
    constexpr std::uint64_t kPackedSize = 200ull << 20;  // what the Ready page was told
    // Builds a send with empty bytes in memory and its pack in a spool file, reporting kPackedSize
    // as its size.
    const auto pack_in_file = [&](std::string title) {
        PreparedSend send = prepared_send(std::move(title), "");
        send.pack_file = spool_of(to_bytes("the big pack"));
        send.description.packed_size = kPackedSize;
        return send;
    };
    WifiHarness w;
    // Set before the send is made ready, so Ready is computed with it in place.
    w.state.settings().edit().light_raised_cap = true;
    w.make_ready(pack_in_file("film.mkv"));
    const SendFlow& send = w.state.send();
    // The size on the page is the reported packed size, not the file's 12 bytes.
    EXPECT_EQ(send.bytes_to_send(), kPackedSize);
    EXPECT_FALSE(send.fits_codes());
    EXPECT_FALSE(send.show_codes_enabled());
    EXPECT_FALSE(send.print_enabled());
    EXPECT_TRUE(send.wifi_enabled());
    const std::string too_large = "Payload exceeds cap (209715200 > 134217728 bytes)";

    // Showing codes, printing and starting codes are each tried; the cap message is the status
    // afterwards.
    w.state.send().show_codes();
    w.state.send().print_on_paper();
    w.state.send().start_codes({});
    EXPECT_EQ(w.state.status(), Status::error(too_large));
    // With a typed password turned on, codes and paper are still refused and no lock is asked for.
    w.state.send().set_typed_password("secret words");
    w.state.send().set_password_on(true);
    w.state.send().show_codes();
    w.state.send().print_on_paper();
    EXPECT_EQ(w.state.screen(), Screen::Ready);
    // The empty in-memory bytes never become a codes payload.
    EXPECT_FALSE(send.codes_payload());
    EXPECT_TRUE(w.h.fake->lock_requests.empty());
    EXPECT_TRUE(w.h.fake->paper_requests.empty());
    // The password is turned off again, since Wi-Fi refuses to start while it is on.
    w.state.send().set_password_on(false);

    w.state.start_wifi_send();
    ASSERT_EQ(w.log->offers.size(), 1u);
    EXPECT_EQ(bytes_of(*w.log->offers[0].payload), to_bytes("the big pack"));
    // 12 is the length of "the big pack", read from the file, not the reported 209715200.
    EXPECT_EQ(w.state.wifi().progress().total, 12u);
    // Codes cannot take over: the Wi-Fi send goes on.
    w.state.show_codes_instead_of_wifi();
    EXPECT_EQ(w.state.screen(), Screen::WifiWaiting);
    EXPECT_FALSE(w.log->offers[0].cancel->load());
    EXPECT_FALSE(send.codes_payload());
    // On success, the record keeps the file, not the empty memory bytes.
    w.offer_events().sent({});
    w.state.begin_frame({});
    EXPECT_EQ(w.state.status(), Status::done("Sent on this Wi-Fi."));
    ASSERT_EQ(w.h.fake->recorded.size(), 1u);
    EXPECT_TRUE(w.h.fake->recorded[0].pack.empty());
    ASSERT_TRUE(w.h.fake->recorded[0].pack_file);
    EXPECT_EQ(content_of(*w.h.fake->recorded[0].pack_file), to_bytes("the big pack"));

    // A smaller copy of a photo in a file takes its place in memory; Wi-Fi
    // still sends the original from its file, and that is what is recorded.
    WifiHarness photo;
    // Same file-backed pack, but as a photo whose reported size is 200 MiB and with the
    // smaller-photo setting on.
    PreparedSend original = pack_in_file("big.jpg");
    original.photo = PhotoCandidate{"/photos/big.jpg", "big.jpg", kPackedSize, nullptr};
    photo.state.settings().edit().large_photos = app::LargePhotos::Smaller;
    photo.make_ready(std::move(original));
    photo.state.begin_frame({});
    ASSERT_TRUE(photo.state.send().photo().smaller_in_use());
    // Once the smaller copy is in use, the prepared send is no longer in a file.
    EXPECT_FALSE(photo.state.send().prepared()->in_file());
    // 5 is the length of the smaller copy's bytes.
    EXPECT_EQ(photo.state.send().bytes_to_send(), 5u);  // "small"
    photo.state.start_wifi_send();
    ASSERT_EQ(photo.log->offers.size(), 1u);
    // Wi-Fi still reads the original from its file, and that file is what is recorded.
    EXPECT_EQ(bytes_of(*photo.log->offers[0].payload), to_bytes("the big pack"));
    photo.offer_events().sent({});
    photo.state.begin_frame({});
    ASSERT_EQ(photo.h.fake->recorded.size(), 1u);
    ASSERT_TRUE(photo.h.fake->recorded[0].pack_file);
    EXPECT_EQ(content_of(*photo.h.fake->recorded[0].pack_file), to_bytes("the big pack"));
}

// --- Discovery and the receive prompt --------------------------------------------------

TEST(WifiReceive, TheFirstNearbySendOfAnotherDeviceIsSelectedOnTheReceivePage) {
    // On the receive page, each frame's discovery snapshot is checked; the first announced sender
    // in list order whose name is not this device's is selected.
    WifiHarness w;
    w.state.receive().start();
    // Only this device ("Desk") is announced, so nothing is selected.
    w.log->peers = {peer("Desk", 5)};
    w.state.begin_frame({});
    EXPECT_FALSE(w.state.wifi().selected()) << "its own name is never offered";
    // Laptop comes first among the others, so it wins over Phone.
    w.log->peers = {peer("Desk", 5), peer("Laptop", 7), peer("Phone", 8)};
    w.state.begin_frame({});
    ASSERT_TRUE(w.state.wifi().selected());
    EXPECT_EQ(w.state.wifi().selected()->name, "Laptop");
    // The selection holds while its send is announced, until it is declined.
    w.log->peers = {peer("Phone", 8), peer("Laptop", 7)};
    w.state.begin_frame({});
    EXPECT_EQ(w.state.wifi().selected()->name, "Laptop");
    // A typed code is cleared by Decline along with the selection.
    w.state.wifi().set_code_text("12");
    w.state.wifi().decline();
    EXPECT_FALSE(w.state.wifi().selected());
    EXPECT_EQ(w.state.wifi().code_text(), "");
    // On the next frame the next eligible sender, Phone, is selected.
    w.state.begin_frame({});
    EXPECT_EQ(w.state.wifi().selected()->name, "Phone");
}

// A declined send stays declined, frame after frame, while it is announced;
// the same device's next send (another port), or the same send announced
// again after it had gone, is offered again. A selected send that stops
// announcing leaves the prompt; a ticket's selection does not depend on the list.
TEST(WifiReceive, DeclineHoldsForThatSendAndAGoneSenderLeavesThePrompt) {
    // One frame: what is announced, whether Decline is pressed after the frame, and whom the
    // prompt shows after it.
    struct Step {
        std::vector<nearby::NearbyPeer> announced;
        bool decline;  // press Decline after this frame
        const char* selected_after;  // the prompt's sender after the frame ("" for none)
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // A send is identified by name and port: Laptop on 6000 from two addresses is one send
    // declined once, while Laptop on 6001 is a new send. Going away and coming back also lifts the
    // decline.
    const Case cases[] = {
        {"declined while announced",
         {{{peer("Laptop", 7, 6000)}, true, "Laptop"},
          {{peer("Laptop", 7, 6000)}, false, ""},
          {{peer("Laptop", 7, 6000)}, false, ""},
          {{peer("Laptop", 7, 6000), peer("Phone", 8)}, false, "Phone"}}},
        {"declined on every address of the send",
         {{{peer("Laptop", 7, 6000), peer("Laptop", 9, 6000)}, true, "Laptop"},
          {{peer("Laptop", 7, 6000), peer("Laptop", 9, 6000)}, false, ""}}},
        {"the same device's next send",
         {{{peer("Laptop", 7, 6000)}, true, "Laptop"}, {{peer("Laptop", 7, 6001)}, false, "Laptop"}}},
        {"announced again after it had gone",
         {{{peer("Laptop", 7, 6000)}, true, "Laptop"}, {{}, false, ""}, {{peer("Laptop", 7, 6000)}, false, "Laptop"}}},
        {"the selected sender went away",
         {{{peer("Laptop", 7, 6000)}, false, "Laptop"}, {{peer("Phone", 8)}, false, "Phone"}, {{}, false, ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WifiHarness w;
        w.state.receive().start();
        // Steps run in order on one harness, so decline state carries from step to step.
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE(i);
            const Step& step = c.steps[i];
            w.log->peers = step.announced;
            w.state.begin_frame({});
            const auto& selected = w.state.wifi().selected();
            // An unselected prompt is compared as "", matching the empty selected_after.
            EXPECT_EQ(selected ? selected->name : "", step.selected_after);
            // Decline is pressed after the check, so it affects only the next step.
            if (step.decline) w.state.wifi().decline();
        }
    }

    // A ticket selects its sender even though nothing is announced; the frame that follows must
    // not drop it.
    WifiHarness ticket;
    ticket.state.receive().start();
    ticket.log->peers = {};
    ticket.state.wifi().on_ticket_scanned("GPTK1|Laptop|192.168.1.7|51234|0913");
    ticket.state.begin_frame({});
    ASSERT_TRUE(ticket.state.wifi().selected());
    EXPECT_EQ(ticket.state.wifi().code_text(), "0913");
}

// A gone sender whose offer had a typed code: the code goes with it.
TEST(WifiReceive, AGoneSenderTakesItsTypedCodeWithIt) {
    // When the selected sender stops announcing, the prompt goes and takes any typed code with it.
    WifiHarness w;
    w.state.receive().start();
    w.log->peers = {peer("Laptop", 7, 6000)};
    w.state.begin_frame({});
    w.state.wifi().set_code_text("12");
    w.log->peers = {};
    w.state.begin_frame({});
    EXPECT_FALSE(w.state.wifi().selected());
    EXPECT_EQ(w.state.wifi().code_text(), "");
}

// Accept keeps only the digits of the typed text. It needs four digits and a selected sender.
// Otherwise it leaves the text unchanged and says what is missing.
TEST(WifiReceive, AcceptKeepsFourDigitsOrSaysWhatIsMissing) {
    struct Case {
        const char* typed;
        bool selected;
        Status status;  // empty: the receive starts
        const char* field_after;
    };
    // "12-34" becomes "1234"; in " 0 0 4 2 9" the spaces are dropped and only the first four
    // digits, "0042", are kept. "12a" and "" are refused as typed. A valid code with no sender
    // gets an error.
    const Case cases[] = {
        {"12-34", true, {}, "1234"},
        {" 0 0 4 2 9", true, {}, "0042"},
        {"12a", true, Status::attention("Enter the 4-digit code from the other screen."), "12a"},
        {"", true, Status::attention("Enter the 4-digit code from the other screen."), ""},
        {"1234", false, Status::error("No nearby send on this Wi-Fi."), "1234"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        WifiHarness w;
        w.state.receive().start();
        // A selection needs one frame with the sender announced.
        if (c.selected) {
            w.log->peers = {peer("Laptop", 7, 6000)};
            w.state.begin_frame({});
        }
        w.state.wifi().set_code_text(c.typed);
        w.state.wifi().start_receive();
        EXPECT_EQ(w.state.status(), c.status);
        EXPECT_EQ(w.state.wifi().code_text(), c.field_after);
        // An empty status means the receive started.
        if (c.status.empty()) {
            EXPECT_EQ(w.state.screen(), Screen::WifiSending);
            EXPECT_EQ(w.state.wifi().direction(), WifiDirection::Receiving);
            ASSERT_EQ(w.log->fetches.size(), 1u);
            EXPECT_EQ(w.log->fetches[0].pin, c.field_after);
            // The fetch goes to the selected peer's announced address and port, with the
            // cleaned-up code as PIN.
            EXPECT_EQ(wifi::to_text(w.log->fetches[0].peer), "192.168.1.7:6000");
        } else {
            EXPECT_EQ(w.state.screen(), Screen::Receive);
            EXPECT_TRUE(w.log->fetches.empty());
        }
    }
}

// A scanned ticket works with discovery off. Texts that are not valid tickets leave the current
// selection and code as they were.
TEST(WifiReceive, AScannedTicketSelectsItsSenderAndFillsInThePinEvenWithoutDiscovery) {
    WifiHarness w;
    // Turning Wi-Fi off and applying it stops discovery, so only the ticket can select a sender.
    w.state.settings().edit().fast_enabled = false;
    w.state.apply_settings();
    EXPECT_FALSE(w.state.wifi().discovery_running());
    w.state.receive().start();
    w.state.wifi().on_ticket_scanned("GPTK1|Laptop|192.168.1.7|51234|0913");
    ASSERT_TRUE(w.state.wifi().selected());
    EXPECT_EQ(w.state.wifi().selected()->name, "Laptop");
    EXPECT_EQ(w.state.wifi().selected()->mode, "offer");
    EXPECT_EQ(wifi::to_text(w.state.wifi().selected()->address), "192.168.1.7:51234");
    EXPECT_EQ(w.state.wifi().code_text(), "0913");
    // Texts that are not tickets change nothing.
    for (const char* other : {"hello", "GPTK1|x|8.8.8.8|80|1234", "GPTK1|x|10.0.0.1|80|12a4", ""}) {
        w.state.wifi().on_ticket_scanned(other);
        EXPECT_EQ(w.state.wifi().selected()->name, "Laptop") << other;
        EXPECT_EQ(w.state.wifi().code_text(), "0913") << other;
    }
    w.state.wifi().start_receive();
    ASSERT_EQ(w.log->fetches.size(), 1u);
    EXPECT_EQ(w.log->fetches[0].pin, "0913");
}

TEST(WifiReceive, TheFetchOutcomeCompletesTheReceiveOrReturnsToTheCamera) {
    WifiHarness w;
    // The fake pack reader accepts anything, so a received file always passes the reading step.
    w.h.fake->read_pack = [](ByteView) -> Outcome<PackSummary> { return PackSummary{}; };
    w.state.receive().start();
    w.state.wifi().on_ticket_scanned("GPTK1|Laptop|192.168.1.7|51234|0913");
    w.state.wifi().start_receive();
    auto& events = *w.log->fetches.at(0).events;
    events.progress(3, 10);
    w.state.begin_frame({});
    EXPECT_EQ(w.state.wifi().progress().done, 3u);
    // A wrong PIN returns to the camera page with a PIN message and keeps the selection.
    events.received(fail(CoreError::wrong_pin()));
    w.state.begin_frame({});
    EXPECT_EQ(w.state.screen(), Screen::Receive);
    EXPECT_EQ(w.state.wifi().pin_message(), "Wrong PIN. Check the 4 digits on the other screen.");
    EXPECT_TRUE(w.state.wifi().selected()) << "the prompt stays for another try";

    // The retry starts a second fetch, at index 1, with the same selection.
    w.state.wifi().start_receive();
    // A real spool file with four zero bytes stands for the received payload.
    auto payload = SpoolFile::create(default_spool_folder());
    ASSERT_TRUE(payload);
    ASSERT_TRUE(payload->write_at(0, Bytes(4, 0)));
    w.log->fetches.at(1).events->received(std::move(*payload));
    w.state.begin_frame({});
    w.state.begin_frame({});  // the pack is read on a job; its result comes with the next frame
    ASSERT_EQ(w.h.fake->recorded.size(), 1u);
    EXPECT_EQ(w.h.fake->recorded[0].method, app::TransferMethod::WiFi);
    EXPECT_EQ(w.h.fake->recorded[0].direction, Direction::Received);
    ASSERT_TRUE(w.h.fake->recorded[0].pack_file);
    EXPECT_EQ(content_of(*w.h.fake->recorded[0].pack_file), Bytes(4, 0));
    // After recording, the selection and direction are cleared.
    EXPECT_FALSE(w.state.wifi().selected());
    EXPECT_EQ(w.state.wifi().direction(), WifiDirection::None);
}

// Back on the receiving page, or closing the window, stops the fetch: its
// worker is told to stop (it tells the sender), and whatever it still reports
// afterwards, even a whole payload, is neither shown nor kept.
TEST(WifiReceive, BackOrClosingTheWindowStopsTheFetchAndKeepsNothing) {
    // Runs once ending the fetch with Back and once closing the window; both must stop it and drop
    // anything it reports later.
    for (const bool closing : {false, true}) {
        SCOPED_TRACE(closing ? "window closed" : "Back");
        WifiHarness w;
        w.h.fake->read_pack = [](ByteView) -> Outcome<PackSummary> { return PackSummary{}; };
        w.state.receive().start();
        w.state.wifi().on_ticket_scanned("GPTK1|Laptop|192.168.1.7|51234|0913");
        w.state.wifi().start_receive();
        wifi::FetchWorkerInput& fetch = w.log->fetches.at(0);
        // The fetch input carries a cancel flag, which starts clear.
        ASSERT_TRUE(fetch.cancel);
        EXPECT_FALSE(fetch.cancel->load());
        fetch.events->progress(3, 10);
        w.state.begin_frame({});
        // The thread waits on the cancel flag, polling each millisecond, then reports cancelled.
        // join returns only after shut_down has set the flag.
        if (closing) {
            // The worker answers the stop as the real one does.
            std::thread worker([&fetch] {
                while (!fetch.cancel->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                fetch.events->received(fail(CoreError::cancelled()));
            });
            w.state.shut_down();
            worker.join();
        } else {
            w.state.go_back();
            EXPECT_EQ(w.state.screen(), Screen::Receive);
            EXPECT_TRUE(w.state.receive().receiving()) << "the camera is back on";
        }
        EXPECT_TRUE(fetch.cancel->load());
        EXPECT_EQ(w.state.wifi().direction(), WifiDirection::None);
        EXPECT_FALSE(w.state.wifi().progress().present);
        // A complete payload arriving after the stop must be thrown away.
        auto late = SpoolFile::create(default_spool_folder());
        ASSERT_TRUE(late);
        ASSERT_TRUE(late->write_at(0, Bytes(4, 0)));
        fetch.events->progress(10, 10);
        fetch.events->received(std::move(*late));
        // Two frames leave room for a pack-reading job to report; still nothing is recorded.
        w.state.begin_frame({});
        w.state.begin_frame({});
        EXPECT_TRUE(w.h.fake->recorded.empty());
        EXPECT_FALSE(w.state.wifi().progress().present);
        if (!closing) {
            EXPECT_EQ(w.state.screen(), Screen::Receive);
            EXPECT_EQ(w.state.status().text, "");
        }
    }
}

// Every way a receive fails reads in words: a wrong PIN next to the PIN
// field, a sender that went away as such, anything else capitalised.
TEST(WifiReceive, AFailedReceiveSaysWhatHappenedWhereItMatters) {
    // What a failed fetch must leave: the message beside the PIN field and the page status.
    struct Case {
        CoreError error;
        const char* pin_message;
        const char* status;
    };
    // Refused, reset, closed early and timed out all read as the sender having stopped.
    const char* gone = "The other device stopped sending. Nothing was saved.";
    const Case cases[] = {
        {CoreError::wrong_pin(), "Wrong PIN. Check the 4 digits on the other screen.", ""},
        {CoreError::io_errno(ECONNREFUSED), "", gone},
        {CoreError::io_errno(ECONNRESET), "", gone},
        {CoreError::connection("connection closed early"), "", gone},
        {CoreError::connection("timed out"), "", gone},
        {CoreError::io("not enough free space for 10 bytes (3 bytes free)"), "",
         "Io: not enough free space for 10 bytes (3 bytes free)"},
        {CoreError::fast("fast hash mismatch"), "", "Fast: fast hash mismatch"},
        {CoreError::payload_exceeds_cap(9, 8), "", "Payload exceeds cap (9 > 8 bytes)"},
    };
    // Each error is delivered as the first fetch's result, and one frame applies it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error.message());
        WifiHarness w;
        w.state.receive().start();
        w.state.wifi().on_ticket_scanned("GPTK1|Laptop|192.168.1.7|51234|0913");
        w.state.wifi().start_receive();
        w.log->fetches.at(0).events->received(fail(c.error));
        w.state.begin_frame({});
        EXPECT_EQ(w.state.screen(), Screen::Receive);
        EXPECT_EQ(w.state.wifi().pin_message(), c.pin_message);
        // Only a wrong PIN uses the PIN field; every other error goes to the status, and the PIN
        // message stays empty.
        EXPECT_EQ(w.state.status().text, c.status);
    }
}

// The wrong-PIN message stays until the code is changed or the offer goes.
TEST(WifiReceive, TheWrongPinMessageGoesWithANewCodeOrTheOffer) {
    // Once with Decline, once with a changed code; both must clear the wrong-PIN message.
    for (const bool decline : {false, true}) {
        WifiHarness w;
        w.state.receive().start();
        w.state.wifi().on_ticket_scanned("GPTK1|Laptop|192.168.1.7|51234|0913");
        w.state.wifi().start_receive();
        w.log->fetches.at(0).events->received(fail(CoreError::wrong_pin()));
        w.state.begin_frame({});
        // Setting the same code again keeps the message.
        w.state.wifi().set_code_text("0913");
        EXPECT_FALSE(w.state.wifi().pin_message().empty()) << "the same code";
        if (decline) {
            w.state.wifi().decline();
        } else {
            w.state.wifi().set_code_text("091");
        }
        EXPECT_EQ(w.state.wifi().pin_message(), "");
    }
}

// Once the first bytes are in, the receiving page can say what is coming:
// the item's title and how many it holds; an envelope says only that it is
// protected; bytes that tell nothing leave the page with the size alone.
TEST(WifiReceive, TheFirstBytesTellWhatIsComing) {
    // A folder pack titled "Photos" with three entries over the bytes "aabbc", plus a single-file
    // pack and a text pack.
    const auto folder = pack::build_pack(pack::PayloadKind::File, std::string("Photos"),
                                         {{"a.jpg", 2, 0}, {"b.jpg", 2, 2}, {"c/d.jpg", 1, 4}}, to_bytes("aabbc"));
    const auto single = pack::pack_single(pack::PayloadKind::File, std::nullopt, "notes.txt", to_bytes("hello"));
    const auto text = pack::pack_text(pack::PayloadKind::Text, to_bytes("hello there"));
    ASSERT_TRUE(folder && single && text);
    // "GPSL" padded to 80 bytes with the value 9 stands for a protected envelope.
    Bytes envelope = to_bytes("GPSL");
    envelope.resize(80, 9);
    Bytes cut = folder->bytes;
    cut.resize(20);  // the manifest is not all there
    struct Case {
        const char* name;
        Bytes head;
        std::optional<std::string> title;
        std::size_t count;
    };
    // A folder names its title and entry count; one file and text count 1; an envelope says only
    // that it is protected. Cut-short or foreign bytes give nothing.
    const Case cases[] = {
        {"folder", folder->bytes, "Photos", 3}, {"one file", single->bytes, "notes.txt", 1},
        {"text", text->bytes, "Text", 1},       {"protected", envelope, "A protected item", 0},
        {"cut short", cut, std::nullopt, 0},    {"no pack", to_bytes("something else entirely"), std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WifiHarness w;
        w.state.receive().start();
        w.state.wifi().on_ticket_scanned("GPTK1|Laptop|192.168.1.7|51234|0913");
        w.state.wifi().start_receive();
        auto& events = *w.log->fetches.at(0).events;
        // First bytes, then progress, then a frame: the heading appears on that frame.
        events.first_bytes(c.head);
        events.progress(c.head.size(), 5000);
        w.state.begin_frame({});
        const auto& incoming = w.state.wifi().incoming();
        ASSERT_EQ(incoming.has_value(), c.title.has_value());
        // Cases without a heading stop here; the rest also check that the heading belongs to this
        // receive.
        if (!incoming) continue;
        EXPECT_EQ(incoming->title, *c.title);
        EXPECT_EQ(incoming->count, c.count);
        // It belongs to this receive only.
        w.state.go_back();
        EXPECT_FALSE(w.state.wifi().incoming());
        events.first_bytes(c.head);
        w.state.begin_frame({});
        EXPECT_FALSE(w.state.wifi().incoming());
    }
}

// A received pack stays in its spool file: the window reads only its manifest
// and the recording job gets the file. An envelope is read into memory for
// the password.
TEST(WifiReceive, APackStaysInItsFileAndAnEnvelopeIsUnlockedFromMemory) {
    // The same 80-byte envelope as above; cut to 60 bytes it is treated as a failed pack.
    Bytes envelope = to_bytes("GPSL");
    envelope.resize(80, 9);
    const struct {
        const char* name;
        Bytes payload;
        Screen screen;
        std::size_t manifests_read;
        std::size_t recorded;
    } cases[] = {
        {"pack", to_bytes("GPPK pack bytes"), Screen::Received, 1, 1},
        {"envelope", envelope, Screen::Unlock, 0, 0},
        {"short envelope", Bytes(envelope.begin(), envelope.begin() + 60), Screen::Home, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WifiHarness w;
        // The fake reader accepts only bytes starting with "GPPK" and then names the item
        // "film.mkv"; anything else fails with bad magic.
        w.h.fake->read_pack = [](ByteView bytes) -> Outcome<PackSummary> {
            if (!std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()).starts_with("GPPK"))
                return std::unexpected("invalid pack: bad magic");
            return PackSummary{pack::PayloadKind::File, std::nullopt, {"film.mkv"}};
        };
        w.state.receive().start();
        w.state.wifi().on_ticket_scanned("GPTK1|Laptop|192.168.1.7|51234|0913");
        w.state.wifi().start_receive();
        auto file = SpoolFile::create(default_spool_folder());
        ASSERT_TRUE(file && file->write_at(0, c.payload));
        w.log->fetches.at(0).events->received(std::move(*file));
        // One frame is enough here for the outcome and screen.
        w.state.begin_frame({});
        EXPECT_EQ(w.state.screen(), c.screen) << w.state.status().text;
        // A pack has its manifest read from the file once. A full envelope is not read as a pack.
        // The 60-byte one is tried once, fails, and the state returns Home.
        EXPECT_EQ(w.h.fake->read_pack_files.size(), c.manifests_read);
        ASSERT_EQ(w.h.fake->recorded.size(), c.recorded);
        if (c.recorded != 0) {
            EXPECT_TRUE(w.h.fake->recorded[0].pack.empty());
            ASSERT_TRUE(w.h.fake->recorded[0].pack_file);
            EXPECT_EQ(content_of(*w.h.fake->recorded[0].pack_file), c.payload);
            // The record's title comes from the name in the summary the reader returned.
            EXPECT_EQ(w.h.fake->recorded[0].title, "film.mkv");
        }
        if (c.screen == Screen::Unlock) {
            // The envelope is held in memory for the unlock page, marked as received by Wi-Fi.
            ASSERT_TRUE(w.state.receive().pending_protected());
            EXPECT_EQ(*w.state.receive().pending_protected()->envelope, c.payload);
            EXPECT_EQ(w.state.receive().pending_protected()->method, app::TransferMethod::WiFi);
        }
    }
}

// Discovery starts with the state and follows the Wi-Fi setting. A notice from discovery is shown
// once on the receive page and not at start.
TEST(WifiDiscovery, FollowsTheWifiSettingAndSaysOnceWhenItCannotWork) {
    WifiHarness w;
    EXPECT_TRUE(w.state.wifi().discovery_running());
    EXPECT_EQ(w.log->discoveries_started, 1);
    // Turning Wi-Fi off and back on replaces discovery, so a second one is started.
    w.state.settings().edit().fast_enabled = false;
    w.state.apply_settings();
    EXPECT_FALSE(w.state.wifi().discovery_running());
    w.state.settings().edit().fast_enabled = true;
    w.state.apply_settings();
    EXPECT_EQ(w.log->discoveries_started, 2);

    w.log->notice = "Nearby discovery is off: the Avahi daemon is not running. Wi-Fi works with the ticket.";
    w.state.receive().start();
    // The notice is shown on the receive page on the next frame.
    w.state.begin_frame({});
    EXPECT_EQ(w.state.status().text,
              "Nearby discovery is off: the Avahi daemon is not running. Wi-Fi works with the ticket.");
    w.state.navigation().clear_status();
    w.state.begin_frame({});
    // The notice was taken by the first frame, so clearing the status leaves it cleared.
    EXPECT_EQ(w.state.status().text, "") << "said once";

    // Not at start; on the send panel it is the panel's own line.
    WifiHarness sender;
    sender.log->notice = "Nearby discovery is off.";
    // A frame at start, on Home, does not show the notice as status.
    sender.state.begin_frame({});
    EXPECT_EQ(sender.state.status().text, "");
    sender.make_ready();
    sender.state.start_wifi_send();
    // On the send panel, the notice becomes the panel's discovery line and the status stays empty.
    EXPECT_EQ(sender.state.wifi().discovery_notice(), "Nearby discovery is off.");
    EXPECT_EQ(sender.state.status().text, "");
}

}  // namespace
}  // namespace glint::desktop
