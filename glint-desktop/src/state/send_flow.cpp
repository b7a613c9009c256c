/*
 * Drives one send from the chosen files or text to codes on screen, a saved paper page or a
 * recorded Wi-Fi send. Each step starts a job through JobRunner and returns; the job's answer
 * comes back as an event to one of the on() overloads, which checks it against generation_ (or the
 * dialog ticket) and drops it when the send has since moved on. prepared_ holds the current
 * payload that the Ready rules, the lock, the page and the codes all read. reset() and a photo
 * switch bump generation_ so results of jobs still running are ignored, and the busy_ flags gate
 * the Ready buttons until each job's final event clears them.
 */
#include "state/send_flow.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "glint/app/region.hpp"
#include "glint/base/utf8_text.hpp"
#include "glint/codes/profiles.hpp"
#include "glint/codes/transfer_rate.hpp"
#include "glint/lock/envelope.hpp"
#include "glint/paper/paper_layout.hpp"
#include "state/text_format.hpp"

namespace glint::desktop {

namespace {

// One status text for both file and text preparation.
constexpr const char* kPreparingText = "Preparing…";

// "Use at least 6 characters.", with the lock's own minimum.
std::string password_hint_text() { return fmt::format("Use at least {} characters.", lock::kMinPasswordChars); }

}  // namespace

SendFlow::SendFlow(Navigation& navigation, TextureNames& textures, JobRunner& jobs, RecentState& recent,
                   const SettingsState& settings, const SystemServices& services)
    : navigation_(navigation),
      textures_(textures),
      jobs_(jobs),
      recent_(recent),
      settings_(settings),
      services_(services) {}

// --- Preparing ------------------------------------------------------------------------

void SendFlow::open_file_dialog(bool folder) {
    // One dialog at a time, only with a picker service and only from Pick; a second click while
    // the dialog is open does nothing.
    if (dialog_ || !services_.file_picker || navigation_.screen() != Screen::Pick) return;
    // The ticket ties the answer to this dialog, and the screen-change count lets on(FilesPicked)
    // see that the user left Pick even if Pick is showing again.
    dialog_ = OpenDialog{++dialog_tickets_, navigation_.screen_changes()};
    // The picker belongs to the services, which live as long as the process.
    FilePicker* picker = services_.file_picker.get();
    // The lambda captures no `this`, so the other thread reads no member of SendFlow; it has only
    // the picker, the folder flag, the ticket and a sender.
    jobs_.spawn([picker, folder, ticket = dialog_->ticket, sender = jobs_.sender()] {
        FilesPicked picked{{}, folder, ticket};
        try {
            if (!folder) {
                picked.paths = picker->pick_files();
            } else if (auto chosen = picker->pick_folder()) {
                picked.paths.push_back(std::move(*chosen));
            }
        } catch (...) {
            picked.paths.clear();  // a dialog that failed counts as cancelled
        }
        // Sent also when the paths are empty, so a cancel comes back as an answer that clears
        // dialog_.
        sender.send(std::move(picked));
    });
}

void SendFlow::on(FilesPicked event) {
    // No dialog open, or the ticket of an earlier one: not the answer this flow waits for.
    if (!dialog_ || event.ticket != dialog_->ticket) return;
    // Example: the dialog opened at screen_changes 7; going to Home and back to Pick raises the
    // count, so the picked files are dropped though Pick is shown.
    const bool left_pick =
        navigation_.screen() != Screen::Pick || navigation_.screen_changes() != dialog_->screen_changes;
    // Cleared before the early return, so a dropped or cancelled answer still frees the slot for
    // the next dialog.
    dialog_.reset();
    if (left_pick || event.paths.empty()) return;  // the user moved on, or cancelled
    start_prepare_paths(std::move(event.paths), event.folder);
}

void SendFlow::start_prepare_paths(std::vector<std::filesystem::path> paths, bool single_is_folder) {
    const app::Settings& settings = settings_.values();
    // Whatever could go by codes, even with the raised cap, is packed in memory.
    PreparePathsRequest request{
        std::move(paths),      single_is_folder,        settings.extra_excludes, settings.light_raised_cap,
        settings.large_photos, settings.large_photo_kb, ++generation_,           codes_size_limit(true)};
    // The request took a new generation, so a Prepared event of any earlier preparation no longer
    // matches in on(Prepared).
    navigation_.set_status(Status::busy(kPreparingText));
    // Shown even when called from another screen, so the busy status has its page.
    navigation_.show(Screen::Pick);
    jobs_.start(&Jobs::prepare_paths, std::move(request));
}

void SendFlow::open_text_entry(std::optional<std::string> pasted) {
    // Without pasted text the text composed before is kept.
    if (pasted) composed_text_ = std::move(*pasted);
    navigation_.show(Screen::TextEntry);
}

void SendFlow::start_prepare_text() {
    // Blank or whitespace-only text is refused before any job starts; the composed text stays as
    // typed.
    if (utf8::trim(composed_text_).empty()) {
        navigation_.set_status(Status::error("Nothing to send."));
        return;
    }
    navigation_.set_status(Status::busy(kPreparingText));
    jobs_.start(&Jobs::prepare_text, PrepareTextRequest{composed_text_, ++generation_});
}

void SendFlow::on(Prepared event) {
    if (event.generation != generation_) return;  // an earlier preparation, overtaken
    // A failed preparation returns to Pick with the error; prepared_ and the password are left as
    // they were.
    if (!event.result) {
        navigation_.set_status(Status::error(std::move(event.result.error())));
        navigation_.show(Screen::Pick);
        return;
    }
    // A new payload starts with no password and no page path from the send before.
    clear_password();
    last_paper_path_.reset();
    PreparedSend prepared = std::move(*event.result);
    // A title kept by Send again or Forward replaces the prepared one, and is used once only.
    if (title_for_next_send_) {
        prepared.description.title = std::move(*title_for_next_send_);
        title_for_next_send_.reset();
    }
    // The photo goes to the variant; resetting prepared.photo afterwards leaves the optional
    // empty, not holding a moved-from value.
    photo_.offer(std::move(prepared.photo), settings_.values());
    prepared.photo.reset();
    prepared_ = std::move(prepared);
    textures_.drop("send-preview");
    navigation_.show(Screen::Ready);
    navigation_.clear_status();
    // The shrink starts only after Ready shows, so the user can act on the original meanwhile.
    if (photo_.candidate()) start_photo_shrink();
}

// --- Ready ----------------------------------------------------------------------------

void SendFlow::clear_password() {
    typed_password_.clear();
    password_on_ = false;
    show_password_ = false;
}

void SendFlow::start_lock(LockNext next) {
    // A pack held in a file is not locked; refuse_pack_in_file has already set the error status.
    if (!prepared_ || refuse_pack_in_file()) return;
    // Counted in characters, not bytes, so accented letters count one each.
    if (utf8::count_chars(typed_password_) < lock::kMinPasswordChars) {
        navigation_.set_status(Status::error(fmt::format("Password: {}", password_hint_text())));
        return;
    }
    busy_.lock = true;
    navigation_.set_status(Status::busy("Locking…"));
    // The job takes the current generation without bumping it, so a later reset or photo switch
    // makes its result drop out.
    jobs_.start(&Jobs::lock, LockRequest{prepared_->payload, typed_password_, next, generation_});
}

void SendFlow::on(LockDone event) {
    // Cleared before any check, since this event ends the job whatever payload it locked.
    busy_.lock = false;
    if (event.generation != generation_) return;  // locked an earlier payload
    // Left Ready meanwhile: the locked payload is not used for codes or paper.
    if (navigation_.screen() != Screen::Ready) return;
    if (!event.result) {
        navigation_.set_status(Status::error(std::move(event.result.error())));
        return;
    }
    if (event.next == LockNext::Paper) {
        start_paper(std::move(*event.result), true);
    } else {
        start_codes(std::move(*event.result));
    }
}

void SendFlow::start_paper(Bytes payload, bool protected_payload) {
    if (refuse_pack_in_file()) return;
    busy_.paper = true;
    navigation_.set_status(Status::busy("Making the page…"));
    // An unprotected page is described from `payload` itself: no second copy.
    PaperRequest request{std::move(payload),
                         protected_payload,
                         protected_payload && prepared_ ? prepared_->payload : Bytes{},
                         prepared_ ? prepared_->description.title : "",
                         services_.downloads_dir(),
                         app::paper_is_letter(settings_.values().paper_size, services_.region()),
                         generation_};
    // Letter or A4 is decided from the stored paper size and the region, the same call
    // auto_paper_here makes for "auto".
    jobs_.start(&Jobs::paper, std::move(request));
}

void SendFlow::on(PaperDone event) {
    busy_.paper = false;
    // busy_.paper was already cleared above, so a page of an earlier payload still frees the Print
    // button.
    if (event.generation != generation_) return;  // a page of an earlier payload
    if (!event.result) {
        navigation_.set_status(Status::error("Could not make the page: " + event.result.error()));
        return;
    }
    const std::filesystem::path& path = *event.result;
    // The launcher is optional; without it the page is only saved.
    if (services_.launcher) services_.launcher->reveal_in_file_manager(path);
    navigation_.set_status(
        Status::done(fmt::format("Saved {} to Downloads. Print it at 100% size.", path.filename().string())));
    // Recorded only on success, with protection taken from the event rather than the current
    // switch.
    record_sent(app::TransferMethod::Paper, event.protected_payload);
    last_paper_path_ = path;
}

void SendFlow::record_sent(app::TransferMethod method, bool protected_item) {
    // Nothing is recorded without a prepared send.
    if (!prepared_) return;
    RecentRecord record{Direction::Sent,     method, protected_item, prepared_->description.title, prepared_->payload,
                        prepared_->pack_file};
    if (method == app::TransferMethod::WiFi && photo_.wifi_sends_original()) {
        // Wi-Fi sent the original photo; that is what the list shows.
        record.pack = photo_.original_send()->payload;
        record.pack_file = photo_.original_send()->pack_file;
        record.title = photo_.original_title();
    }
    (void)recent_.add(std::move(record));
}

std::uint64_t SendFlow::bytes_to_send() const {
    if (!prepared_) return 0;
    // The lock's minimum envelope size is added when the password is on, so the limits judge what
    // will really go out.
    return prepared_->size() + (password_on_ ? lock::kEnvelopeMinSize : 0);
}

bool SendFlow::fits_codes() const {
    // Uses the cap in force now, while preparation packed in memory up to the raised cap; a pack
    // may therefore be prepared yet not fit.
    return prepared_ && bytes_to_send() <= codes_size_limit(settings_.values().light_raised_cap);
}

std::uint32_t SendFlow::paper_codes() const {
    // A result of 0 turns Print off in print_enabled.
    return prepared_ ? static_cast<std::uint32_t>(paper::paper_code_estimate(bytes_to_send())) : 0;
}

std::optional<std::string> SendFlow::password_hint() const {
    const std::size_t length = utf8::count_chars(typed_password_);
    // An empty password shows no hint, so it appears only once typing has begun.
    if (password_on_ && length >= 1 && length < lock::kMinPasswordChars) return password_hint_text();
    return std::nullopt;
}

bool SendFlow::password_acceptable() const {
    // With the password off, whatever was typed is ignored.
    return !password_on_ || utf8::count_chars(typed_password_) >= lock::kMinPasswordChars;
}

bool SendFlow::show_codes_enabled() const {
    // A running photo shrink does not disable Show codes; only a lock or a page job does.
    return fits_codes() && !busy_.lock && !busy_.paper && password_acceptable();
}

bool SendFlow::print_enabled() const {
    return prepared_ && paper_codes() != 0 && !busy_.lock && !busy_.paper && password_acceptable();
}

// Wi-Fi needs the setting on and the password off, since only codes and paper go through the lock.
bool SendFlow::wifi_enabled() const { return prepared_ && settings_.values().fast_enabled && !password_on_; }

void SendFlow::set_content_area(double width, double height, double pixels_per_point) {
    content_width_ = width;
    content_height_ = height;
    pixels_per_point_ = pixels_per_point;
}

codes::LightParams SendFlow::params_for(codes::SpeedChoice option) const {
    const app::Settings& s = settings_.values();
    const codes::CustomLightSettings custom{s.qr_version, s.grid_w, s.grid_h, s.unique_fps};
    // The code area in pixels comes from the content area set by set_content_area, or the defaults
    // until it is called.
    const codes::PixelArea area = codes::code_area_pixels(content_width_, content_height_, pixels_per_point_);
    return codes::estimate_params(option, area, app::speed_in_use(s.speed), custom);
}

std::string SendFlow::estimate_for(std::uint64_t bytes) const {
    const double s = codes::estimate_send_seconds(bytes, params_for(app::speed_in_use(settings_.values().speed)));
    return estimate_text(s);
}

std::string SendFlow::speed_estimate(codes::SpeedChoice option) const {
    // Uses the pack size without the envelope, unlike estimate_for's callers who pass bytes
    // themselves.
    return estimate_text(codes::estimate_send_seconds(prepared_ ? prepared_->size() : 0, params_for(option)));
}

std::string estimate_text(double s) {
    // Examples: 1.4 s gives "~1 s", 42.6 s rounds to "~43 s", 89.6 s rounds to "~90 s", and 91 s
    // gives ceil(1.52) = "~2 min".
    if (s < 1.5) return "~1 s";
    if (s < 90) return fmt::format("~{} s", std::llround(s));
    return fmt::format("~{} min", static_cast<long long>(std::ceil(s / 60)));
}

// --- Codes ----------------------------------------------------------------------------

void SendFlow::show_codes() {
    if (!prepared_) return;
    if (password_on_) {
        start_lock(LockNext::Codes);
    } else {
        start_codes(prepared_->payload);
    }
}

void SendFlow::print_on_paper() {
    // Ignored while a lock or a page job runs.
    if (!prepared_ || busy_.paper || busy_.lock) return;
    if (password_on_) {
        start_lock(LockNext::Paper);
    } else {
        start_paper(prepared_->payload, false);
    }
}

bool SendFlow::refuse_pack_in_file() {
    if (!prepared_ || !prepared_->in_file()) return false;
    // Its bytes are not in memory, and there is no need: only Wi-Fi can carry it.
    const std::uint64_t cap = codes_size_limit(settings_.values().light_raised_cap);
    navigation_.set_status(Status::error(error_text(CoreError::payload_exceeds_cap(bytes_to_send(), cap))));
    return true;
}

void SendFlow::start_codes(Bytes payload) {
    if (refuse_pack_in_file()) return;
    const std::uint64_t cap = codes_size_limit(settings_.values().light_raised_cap);
    // The bytes checked are those to show, locked or not, so the envelope counts here.
    if (payload.size() > cap) {
        navigation_.set_status(Status::error(error_text(CoreError::payload_exceeds_cap(payload.size(), cap))));
        return;
    }
    const codes::LightParams params = params_for(app::speed_in_use(settings_.values().speed));
    // The display starts at the last measured rate; the measurement restarts for it from zero
    // frames.
    codes_payload_ = std::make_shared<const Bytes>(std::move(payload));
    code_display_ = std::make_unique<CodeDisplay>(codes_payload_, params, display_rate_, CodeDisplay::Clock::now());
    frame_time_sum_ = 0.0;
    frames_measured_ = 0;
    // The grid texture of earlier codes is dropped so they are not drawn again.
    textures_.drop("qr-grid");
    navigation_.show(Screen::Codes);
    navigation_.clear_status();
}

void SendFlow::stop_codes() {
    code_display_.reset();
    codes_payload_.reset();
    textures_.drop("qr-grid");
}

void SendFlow::finish_codes() {
    // password_on_ tells the record whether the shown codes were locked.
    record_sent(app::TransferMethod::Codes, password_on_);
    stop_codes();
}

void SendFlow::advance_codes(bool previous_frame_shown) {
    if (!code_display_) return;
    // An error from the display only sets the status; the codes stay shown.
    if (auto error = code_display_->advance(CodeDisplay::Clock::now(), previous_frame_shown)) {
        navigation_.set_status(Status::error(std::move(*error)));
    }
}

std::uint32_t refresh_rate_from_mean(double mean_frame_seconds) {
    // The 2 ms floor keeps 1/mean finite. Examples: 6.9 ms rounds to 145 Hz; 50 ms gives 20,
    // raised to 30.
    const double mean = std::max(mean_frame_seconds, 0.002);
    const double rate = std::clamp(std::round(1.0 / mean), 30.0, 240.0);
    return static_cast<std::uint32_t>(rate);
}

void SendFlow::measure_display_rate(double frame_seconds) {
    // A frame time that is not finite or not positive adds nothing but still counts toward the 45
    // frames.
    if (std::isfinite(frame_seconds) && frame_seconds > 0.0) frame_time_sum_ += frame_seconds;
    // Example: 45 frames summing 0.75 s give a mean of 16.7 ms and a rate of 60.
    if (++frames_measured_ < 45) return;
    display_rate_ = refresh_rate_from_mean(frame_time_sum_ / frames_measured_);
    frame_time_sum_ = 0.0;
    frames_measured_ = 0;
    // A display already showing takes the new rate at once.
    if (code_display_) code_display_->set_refresh_rate(display_rate_);
}

// --- Smaller photo --------------------------------------------------------------------

void SendFlow::start_photo_shrink() {
    // No candidate means no large photo to shrink, and busy_.photo stays clear.
    if (!photo_.candidate()) return;
    busy_.photo = true;
    jobs_.start(&Jobs::photo_shrink, photo_.shrink_request());
}

void SendFlow::use_smaller_photo() {
    // Needs a shrink result that is present and itself holds a value, and the smaller copy not
    // already in use.
    if (!prepared_ || !photo_.result() || !*photo_.result() || photo_.smaller_in_use()) return;
    photo_.set_choice_made(true);
    photo_.use_smaller(*prepared_);
    ++generation_;  // a lock or page still running was made of the other payload
    textures_.drop("send-preview");
}

void SendFlow::keep_original_photo() {
    if (!prepared_) return;
    photo_.set_choice_made(true);
    // generation_ is bumped only when the original was actually put back.
    if (photo_.restore_original(*prepared_)) {
        ++generation_;
        textures_.drop("send-preview");
    }
}

void SendFlow::on(PhotoDone event) {
    busy_.photo = false;
    // A result the variant does not keep leaves the payload as it is.
    if (!photo_.keep_result(std::move(event))) return;
    // The setting can switch to the smaller copy at once, without waiting for the user's choice.
    if (photo_.use_smaller_at_once(settings_.values()) && prepared_) {
        photo_.use_smaller(*prepared_);
        textures_.drop("send-preview");
    }
}

// --- The whole send -------------------------------------------------------------------

bool SendFlow::job_busy() const {
    // A shrink counts only while the variant still has a candidate; an open dialog counts as a job
    // too.
    return busy_.paper || busy_.lock || (busy_.photo && photo_.candidate().has_value()) || dialog_.has_value();
}

void SendFlow::reset() {
    ++generation_;  // whatever is still running belongs to the send forgotten here
    clear_password();
    photo_.forget();
    last_paper_path_.reset();
    for (const char* name : {"qr-grid", "send-preview"}) textures_.drop(name);
    // The display goes before the payload it shares.
    code_display_.reset();
    codes_payload_.reset();
    prepared_.reset();
}

}  // namespace glint::desktop
