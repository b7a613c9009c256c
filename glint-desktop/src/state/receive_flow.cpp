#include "state/receive_flow.hpp"

#include <fmt/format.h>

#include "glint/app/received_title.hpp"
#include "glint/lock/envelope.hpp"
#include "glint/pack/pack.hpp"
#include "state/text_format.hpp"

namespace glint::desktop {

ReceiveFlow::ReceiveFlow(Navigation& navigation, TextureNames& textures, JobRunner& jobs, RecentState& recent)
    : navigation_(navigation), textures_(textures), jobs_(jobs), recent_(recent) {}

// --- Receive --------------------------------------------------------------------------

void ReceiveFlow::start() {
    receiving_ = true;
    navigation_.clear_status();
    navigation_.show(Screen::Receive);
}

void ReceiveFlow::stop() {
    receiving_ = false;
    textures_.drop("cam");
}

void ReceiveFlow::take(Bytes payload, std::string method) {
    if (glint::lock::is_protected(payload)) {
        pending_protected_ = PendingProtected{std::move(payload), std::move(method)};
        unlock_password_.clear();
        unlock_message_.clear();
        navigation_.clear_status();
        navigation_.show(Screen::Unlock);
        return;
    }
    complete(std::move(payload), method, false);
}

void ReceiveFlow::show_wifi_failure(std::string text) {
    navigation_.set_status(std::move(text));
    navigation_.show(Screen::Receive);
}

void ReceiveFlow::complete(Bytes payload, const std::string& method, bool protected_item) {
    const auto& read_pack = jobs_.jobs().read_pack;
    auto summary = read_pack ? read_pack(payload) : Outcome<PackSummary>(std::unexpected("no reader"));
    if (!summary) {
        navigation_.set_status("Could not open: " + summary.error());
        navigation_.show(Screen::Home);
        return;
    }
    RecentRecord record{Direction::Received, method, protected_item, app::received_title(*summary), std::move(payload)};
    // Received shows what the manifest tells at once; keeping the copy runs
    // in a job and fills in the rest.
    RecentItem known;
    known.direction = Direction::Received;
    known.method = method;
    known.protected_item = protected_item;
    known.title = record.title;
    known.kind = std::string(pack::is_text_kind(summary->kind) ? (summary->kind == pack::PayloadKind::Links ? "link" : "text")
                                                               : pack::payload_kind_name(summary->kind));
    known.file_count = summary->entry_paths.size();
    recent_.add_received(std::move(record), std::move(known));
    navigation_.clear_status();
    navigation_.show(Screen::Received);
}

// --- Unlock ---------------------------------------------------------------------------

void ReceiveFlow::start_unlock() {
    if (!pending_protected_) return;
    unlock_busy_ = true;
    unlock_message_.clear();
    jobs_.start(&Jobs::unlock, UnlockRequest{pending_protected_->envelope, unlock_password_});
}

void ReceiveFlow::on(UnlockDone event) {
    unlock_busy_ = false;
    if (!event.result) {
        unlock_message_ = std::move(event.result.error());
        return;
    }
    // The user may have left the page and dropped the item meanwhile.
    if (!pending_protected_) return;
    std::string method = pending_protected_->method.empty() ? "light" : pending_protected_->method;
    pending_protected_.reset();
    unlock_password_.clear();
    unlock_message_.clear();
    complete(std::move(*event.result), method, true);
}

// --- Home reset -----------------------------------------------------------------------

void ReceiveFlow::reset() {
    pending_protected_.reset();
    unlock_password_.clear();
    unlock_message_.clear();
    recent_.close_received();
}

}  // namespace glint::desktop
