#include "state/wifi_workers.hpp"

#include <array>

#include "glint/app/received_title.hpp"
#include "glint/lock/envelope.hpp"
#include "glint/nearby/avahi_discovery.hpp"
#include "glint/pack/memory_budget.hpp"
#include "glint/pack/pack.hpp"
#include "glint/wifi/listen_address.hpp"
#include "glint/wifi/ticket.hpp"
#include "glint/wifi/transfer.hpp"
#include "state/status_line.hpp"

namespace glint::desktop {

namespace {

// A received pack stays in its spool file, however large. A protected
// payload is unlocked in memory, so it is read whole here, off the window
// thread, when the memory is there, else refused.
Result<WifiPayload> keep_received(Result<SpoolFile> payload) {
    if (!payload) return fail(payload.error());
    const auto size = payload->size();
    if (!size) return fail(size.error());
    // Its magic and length tell an envelope; a shorter payload is none.
    std::array<std::uint8_t, lock::kEnvelopeMinSize> head{};
    bool is_envelope = false;
    if (*size >= head.size()) {
        if (auto read = payload->read_at(0, head); !read) return fail(read.error());
        is_envelope = lock::is_protected(head);
    }
    WifiPayload kept;
    if (is_envelope) {
        auto envelope = payload->read_all(pack::available_memory());
        if (!envelope) return fail(envelope.error());
        kept.envelope = std::move(*envelope);
    } else {
        kept.pack_file = std::make_shared<const SpoolFile>(std::move(*payload));
    }
    return kept;
}

// The connection failures of a sender that went away (quit, left its send,
// lost the network) as the socket calls report them; a full disk and the
// like keep their own words.
bool is_lost_connection(const CoreError& error) { return error.category() == ErrorCategory::UnreachablePeer; }

}  // namespace

std::string sent_failure_text(const CoreError& error) {
    if (error.kind() == CoreError::Kind::Cancelled) return "Cancelled.";
    if (error == wifi::receiver_stopped()) return "The other device stopped receiving.";
    return error_text(error);
}

std::string received_failure_text(const CoreError& error) {
    if (error == CoreError::wrong_pin()) return kWrongPinText;
    if (is_lost_connection(error)) return "The other device stopped sending. Nothing was saved.";
    return error_text(error);
}

WifiWorkers standard_wifi_workers() {
    WifiWorkers workers;
    workers.ticket_address = [] { return wifi::choose_listen_address(0); };
    workers.listen = [] { return wifi::listen_on_every_address(0); };
    workers.new_pin = wifi::new_pin;
    workers.start_offer = wifi::start_offer_worker;
    workers.start_fetch = wifi::start_fetch_worker;
    workers.start_discovery = nearby::start_avahi_discovery;
    return workers;
}

void ChannelWifiEvents::progress(std::uint64_t done, std::uint64_t total) {
    sender_.send(WifiProgress{done, total, transfer_});
}

void ChannelWifiEvents::sent(Result<void> outcome) {
    WifiSent event;
    event.transfer = transfer_;
    if (!outcome) {
        event.error = Status{status_class(outcome.error()), sent_failure_text(outcome.error())};
    }
    sender_.send(std::move(event));
    ended_ = true;
}

void ChannelWifiEvents::first_bytes(ByteView head) {
    WifiIncoming event;
    event.transfer = transfer_;
    if (lock::is_protected(head)) {
        event.title = "A protected item";
        event.protected_item = true;
    } else if (auto manifest = pack::read_pack_manifest(head)) {
        const app::PackSummary summary = app::summarise_manifest(*manifest);
        event.title = app::received_title(summary);
        event.count = summary.entry_paths.size();
    } else {
        return;  // a manifest longer than the head, or no pack: the page shows the size alone
    }
    sender_.send(std::move(event));
}

void ChannelWifiEvents::received(Result<SpoolFile> payload) {
    WifiReceived event;
    event.transfer = transfer_;
    if (auto kept = keep_received(std::move(payload))) {
        event.result = std::move(*kept);
    } else {
        event.result = std::unexpected(received_failure_text(kept.error()));
    }
    sender_.send(std::move(event));
    ended_ = true;
}

}  // namespace glint::desktop
