#include "state/receive_flow.hpp"

#include <cmath>

#include <fmt/format.h>

#include "glint/app/received_title.hpp"
#include "glint/lock/envelope.hpp"
#include "glint/pack/pack.hpp"
#include "state/text_format.hpp"

namespace glint::desktop {

ReceiveFlow::ReceiveFlow(Navigation& navigation, TextureNames& textures, JobRunner& jobs, RecentState& recent)
    : navigation_(navigation), textures_(textures), jobs_(jobs), recent_(recent) {}

namespace {

ReceiveClock::time_point now_of(const ReceiveDevices& devices) {
    return devices.now ? devices.now() : ReceiveClock::now();
}

bool shows_camera_message(const Status& status) {
    return status == Status::error(kNoCameraText) || status == Status::attention(kCameraLostText);
}

// Long enough to be read on a camera page whose status every packet clears.
constexpr std::chrono::seconds kResumedNoticeTime{5};

}  // namespace

// --- Receive --------------------------------------------------------------------------

void ReceiveFlow::start() {
    stop();
    const ReceiveDevices& devices = jobs_.jobs().receive_devices;
    receiving_ = true;
    resumed_notice_until_.reset();
    figures_ = {};
    foreign_ = 0;
    tickets_seen_.clear();
    camera_frame_seen_ = false;
    camera_seen_since_start_ = false;
    camera_width_ = camera_height_ = 0;
    stats_.restart(now_of(devices));
    navigation_.clear_status();

    // A codes transfer left part way is taken up again with its finder.
    std::optional<ReceiveFigures> resumed;
    if (paused_) {
        finder_ = std::move(paused_->finder);
        resumed = paused_->figures;
        paused_.reset();
    } else if (devices.start_finder) {
        finder_ = devices.start_finder();
    }
    if (finder_ && devices.open_camera) camera_ = devices.open_camera();
    if (finder_ && resumed) {
        figures_ = *resumed;
        resumed_notice_until_ = now_of(devices) + kResumedNoticeTime;
        navigation_.set_status(Status::attention(fmt::format(
            "Picking up where you left off: {}% of this transfer is already here. Point the camera at the same codes.",
            static_cast<int>(std::lround(resumed->progress * 100)))));
    }
    if (!finder_) {
        navigation_.set_status(Status::error(kNoCameraText));
    } else if (!camera_) {
        lose_camera();
    }
    navigation_.show(Screen::Receive);
}

void ReceiveFlow::stop() {
    receiving_ = false;
    camera_.reset();
    // Pieces of a transfer under way are kept: leaving the page by mistake
    // must not throw them away. The idle finder waits for frames and uses
    // no time; its spent buffers belonged to the camera just closed.
    if (finder_ && figures_.header_known && figures_.progress < 1.0) {
        (void)finder_->take_spent();
        paused_ = std::make_unique<Paused>(Paused{std::move(finder_), figures_});
    }
    finder_.reset();
    preview_.reset();
    textures_.drop("cam");
}

std::optional<CameraPreview> ReceiveFlow::take_preview() {
    std::optional<CameraPreview> taken = std::move(preview_);
    preview_.reset();
    return taken;
}

void ReceiveFlow::preview_shown(CameraPreview shown) {
    if (camera_) camera_->give_back(std::move(shown.grey));
}

ReceivePoll ReceiveFlow::poll() {
    ReceivePoll out;
    if (!receiving_) return out;
    poll_camera();
    if (finder_) {
        for (media::FinderReport& report : finder_->take_reports()) {
            apply(report, out);
            if (out.payload) break;
        }
        for (Bytes& spent : finder_->take_spent()) {
            if (camera_) camera_->give_back(std::move(spent));
        }
    }
    stats_.tick(now_of(jobs_.jobs().receive_devices), last_bytes_, figures_.accepted);
    return out;
}

void ReceiveFlow::poll_camera() {
    const ReceiveDevices& devices = jobs_.jobs().receive_devices;
    if (!camera_) {
        // A camera unplugged (or never there) is tried again until it is back
        // or the user leaves the page; the finder and what it has received
        // stay.
        if (!finder_ || !devices.open_camera || now_of(devices) < camera_retry_at_) return;
        camera_ = devices.open_camera();
        if (!camera_) {
            lose_camera();
            return;
        }
    }
    if (auto shot = camera_->take_newest()) {
        if (!camera_frame_seen_ && shows_camera_message(navigation_.status())) navigation_.clear_status();
        camera_frame_seen_ = true;
        camera_seen_since_start_ = true;
        camera_width_ = shot->frame.width;
        camera_height_ = shot->frame.height;
        // A preview the window has not shown yet is replaced; its buffer goes round again.
        if (preview_) camera_->give_back(std::move(preview_->grey));
        preview_ = CameraPreview{shot->frame.width, shot->frame.height, std::move(shot->preview)};
        stats_.count_camera_frame();
        if (finder_) finder_->offer(std::move(shot->frame), shot->taken);
    } else if (camera_->failure()) {
        // No camera, a busy one, or one that went away: the thread has said
        // why on standard error; the window says what to do.
        camera_.reset();
        lose_camera();
    }
}

void ReceiveFlow::lose_camera() {
    camera_frame_seen_ = false;
    preview_.reset();
    textures_.drop("cam");
    camera_retry_at_ = now_of(jobs_.jobs().receive_devices) + kCameraRetryInterval;
    // A message of the receive itself (a Wi-Fi failure, a foreign code) is
    // not covered by the camera's.
    const Status& shown = navigation_.status();
    if (!shown.empty() && !shows_camera_message(shown)) return;
    navigation_.set_status(camera_seen_since_start_ ? Status::attention(kCameraLostText)
                                                    : Status::error(kNoCameraText));
}

void ReceiveFlow::apply(media::FinderReport& report, ReceivePoll& out) {
    stats_.count_processed_frame(report.codes);
    const media::ReceiverFigures& f = report.figures;
    last_bytes_ = f.bytes;
    for (const media::CodeNote& note : report.notes) {
        switch (note.kind) {
            case media::CodeNote::Kind::Ticket:
                if (tickets_seen_.insert(note.text).second) out.tickets.push_back(note.text);
                break;
            case media::CodeNote::Kind::Accepted:
                figures_.accepted = f.accepted;
                figures_.distinct = f.distinct;
                figures_.k = f.k;
                figures_.progress = f.progress;
                figures_.header_known = f.header_known;
                if (!resumed_notice_until_ || now_of(jobs_.jobs().receive_devices) >= *resumed_notice_until_) {
                    resumed_notice_until_.reset();
                    navigation_.clear_status();
                }
                break;
            case media::CodeNote::Kind::Damaged: figures_.damaged = f.damaged; break;
            case media::CodeNote::Kind::Refused:
                figures_.rejected = f.rejected + foreign_;
                navigation_.set_status(Status::attention(capitalize_first(note.text)));
                break;
            case media::CodeNote::Kind::Foreign:
                ++foreign_;
                figures_.rejected = f.rejected + foreign_;
                navigation_.set_status(Status::attention(kForeignCodeText));
                break;
            case media::CodeNote::Kind::Completed:
                figures_.progress = 1.0;
                // Moved, not copied: a copy of up to 128 MiB here would stall the frame.
                if (report.payload) out.payload = std::move(*report.payload);
                return;
        }
    }
}

void ReceiveFlow::take(Bytes payload, app::TransferMethod method) {
    if (glint::lock::is_protected(payload)) {
        pending_protected_ = PendingProtected{std::make_shared<const Bytes>(std::move(payload)), method};
        ++unlock_try_;
        unlock_busy_ = false;
        unlock_password_.clear();
        unlock_shown_ = false;
        unlock_message_.clear();
        navigation_.clear_status();
        navigation_.show(Screen::Unlock);
        return;
    }
    open_received(std::move(payload), method, false);
}

void ReceiveFlow::show_wifi_failure(std::string text) {
    start();
    navigation_.set_status(Status::error(std::move(text)));
}

void ReceiveFlow::take_file(std::shared_ptr<const SpoolFile> pack_file, app::TransferMethod method) {
    const auto& read_pack_file = jobs_.jobs().read_pack_file;
    const auto summary =
        read_pack_file && pack_file ? read_pack_file(*pack_file) : Outcome<PackSummary>(std::unexpected("no reader"));
    list_received(summary, RecentRecord{Direction::Received, method, false, {}, {}, std::move(pack_file)});
}

void ReceiveFlow::open_received(Bytes payload, app::TransferMethod method, bool protected_item) {
    const auto& read_pack = jobs_.jobs().read_pack;
    const auto summary = read_pack ? read_pack(payload) : Outcome<PackSummary>(std::unexpected("no reader"));
    list_received(summary, RecentRecord{Direction::Received, method, protected_item, {}, std::move(payload), {}});
}

void ReceiveFlow::list_received(const Outcome<PackSummary>& summary, RecentRecord record) {
    // Only the manifest has been read; the recording job checks and unpacks
    // the whole pack off the window thread.
    if (!summary) {
        navigation_.set_status(Status::error("Could not open: " + summary.error()));
        navigation_.show(Screen::Home);
        return;
    }
    record.title = app::received_title(*summary);
    // Received shows what the manifest tells at once; keeping the copy runs
    // in a job and fills in the rest.
    RecentItem known;
    known.sent = false;
    known.method = record.method;
    known.protected_item = record.protected_item;
    known.title = record.title;
    known.kind = app::item_kind_of(summary->kind);
    known.file_count = summary->entry_paths.size();
    known.bytes = summary->total_size;
    recent_.add_received(std::move(record), std::move(known));
    navigation_.clear_status();
    navigation_.show(Screen::Received);
}

// --- Unlock ---------------------------------------------------------------------------

void ReceiveFlow::start_unlock() {
    if (!pending_protected_ || unlock_busy_) return;
    if (unlock_password_.empty()) {
        unlock_message_ = "Enter the password.";
        return;
    }
    unlock_busy_ = true;
    unlock_message_.clear();
    jobs_.start(&Jobs::unlock, UnlockRequest{pending_protected_->envelope, unlock_password_, ++unlock_try_});
}

void ReceiveFlow::on(UnlockDone event) {
    // The user may have left the page (dropping the item) or received another
    // one meanwhile: only the current try's result counts.
    if (!pending_protected_ || !unlock_busy_ || event.generation != unlock_try_) return;
    unlock_busy_ = false;
    if (!event.result) {
        unlock_message_ = std::move(event.result.error());
        return;
    }
    const app::TransferMethod method = pending_protected_->method;
    pending_protected_.reset();
    unlock_password_.clear();
    unlock_message_.clear();
    open_received(std::move(*event.result), method, true);
}

// --- Home reset -----------------------------------------------------------------------

void ReceiveFlow::reset() {
    pending_protected_.reset();
    unlock_busy_ = false;
    ++unlock_try_;
    unlock_password_.clear();
    unlock_shown_ = false;
    unlock_message_.clear();
    recent_.close_received();
}

}  // namespace glint::desktop
