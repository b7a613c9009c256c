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
    const std::string title = record.title;
    auto added = recent_.add(std::move(record));
    RecentItem item;
    if (added) {
        item = std::move(*added);
        navigation_.clear_status();
    } else {
        // The item could not be kept; it is still shown once.
        item.direction = Direction::Received;
        item.method = method;
        item.protected_item = protected_item;
        item.title = title;
        item.kind = std::string(pack::payload_kind_name(summary->kind));
        item.file_count = summary->entry_paths.size();
        navigation_.set_status(capitalize_first(added.error()));
    }
    received_ = ReceivedView{std::move(item), true, false};
    textures_.drop("rev-img");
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
    textures_.drop("rev-img");
    received_.reset();
}

}  // namespace glint::desktop
