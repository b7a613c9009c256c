/*
 * Holds the window thread's state machine: the current screen, the status text, the prepared send,
 * and the received or pending items. Each background operation starts in a start_* method, which
 * sets a busy flag and calls spawn_job. spawn_job runs the job through jobs_.spawn or a thread and
 * sends the job's event, or an error event, into the channel. begin_frame drains the channel
 * before each frame. apply_event then hands each event to its on() overload, which clears the flag
 * and moves between screens. photo_generation_ lets late photo results be recognised and ignored.
 * go_back and go_home reset the screen's state and drop the textures named for it.
 */
#include "app/app_state.hpp"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include <fmt/format.h>

#include "glint/base/utf8_text.hpp"
#include "glint/lock/envelope.hpp"
#include "glint/app/device_name.hpp"
#include "glint/app/received_title.hpp"
#include "glint/app/region.hpp"
#include "ui/text_format.hpp"

namespace glint::desktop {

namespace {

// begin_frame keeps repainting every 0.1 s while the status starts with "Preparing".
constexpr const char* preparing_text = "Preparing…";

// The error_code overload makes a missing or unreadable path count as not a folder instead of
// throwing.
bool is_folder(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::is_directory(path, ec);
}


// The final event of a job that failed before it could report, so that its
// busy flag still clears.
template <typename Event, typename Request>
Event failed_event(const Request& request, std::string text) {
    // Each event keeps the request fields its handler needs. PhotoDone keeps the generation so
    // that it can still be matched, LockDone keeps the next step, and PaperDone keeps the
    // protected flag.
    if constexpr (std::is_same_v<Event, PhotoDone>) {
        return PhotoDone{request.generation, std::unexpected(std::move(text))};
    } else if constexpr (std::is_same_v<Event, LockDone>) {
        return LockDone{std::unexpected(std::move(text)), request.next};
    } else if constexpr (std::is_same_v<Event, PaperDone>) {
        return PaperDone{std::unexpected(std::move(text)), request.protected_payload};
    } else {
        return Event{std::unexpected(std::move(text))};
    }
}

}  // namespace

AppState::AppState(SystemServices services, Jobs jobs, std::vector<std::filesystem::path> paths)
    : services_(std::move(services)), jobs_(std::move(jobs)) {
    // The settings load first because start_prepare_paths below copies several of them into its
    // request.
    settings_ = app::load_settings(services_.config_dir(), [] { return app::default_device_name(); });
    discovery_running_ = settings_.fast_enabled;
    reload_recent();
    if (paths.empty()) return;
    // Only a single path that is a folder counts; two folders give false.
    const bool single_is_folder = paths.size() == 1 && is_folder(paths.front());
    start_prepare_paths(std::move(paths), single_is_folder);
}

// --- The frame ---------------------------------------------------------------------

RepaintRequest AppState::begin_frame(const FrameInput& input) {
    // Events are applied first, so jobs that finished since the last frame show in this one.
    drain_events();

    std::vector<std::filesystem::path> dropped;
    for (const auto& file : input.dropped_files) {
        // Entries without a path, or with an empty path, are skipped.
        if (file && !file->empty()) dropped.push_back(*file);
    }
    if (!dropped.empty() && screen_accepts_dropped_files(screen_)) {
        const bool single_is_folder = dropped.size() == 1 && is_folder(dropped.front());
        start_prepare_paths(std::move(dropped), single_is_folder);
    }

    // The Codes screen repaints every frame and measures the display rate. Wi-Fi sending and
    // Receive repaint every 0.015 s. Other screens poll every 0.1 s while work is pending and
    // otherwise wait for input.
    switch (screen_) {
        case Screen::Codes:
            measure_display_rate(input.frame_seconds);
            return RepaintRequest::immediately();
        case Screen::WifiSending:
        case Screen::Receive:
            return RepaintRequest::after(0.015);
        default:
            break;
    }
    if (any_job_busy() || status_.starts_with("Preparing") || screen_ == Screen::WifiWaiting) {
        return RepaintRequest::after(0.1);
    }
    return RepaintRequest::on_input();
}

std::uint32_t refresh_rate_from_mean(double mean_frame_seconds) {
    // The 0.002 s floor keeps the division finite. A mean of 0.0166 gives 60.24, which rounds to
    // 60. A mean of 0.001 becomes 500 and clamps to 240, and 0.05 gives 20, which clamps to 30.
    const double mean = std::max(mean_frame_seconds, 0.002);
    const double rate = std::clamp(std::round(1.0 / mean), 30.0, 240.0);
    return static_cast<std::uint32_t>(rate);
}

void AppState::measure_display_rate(double frame_seconds) {
    // A non-finite or non-positive frame time is left out of the sum, but it is still counted as a
    // frame.
    if (std::isfinite(frame_seconds) && frame_seconds > 0.0) frame_time_sum_ += frame_seconds;
    // The rate is updated once per 45 frames, then both totals restart. For example, 45 frames
    // summing 0.75 s give a mean of 0.01667 and a rate of 60.
    if (++frames_measured_ < 45) return;
    display_rate_ = refresh_rate_from_mean(frame_time_sum_ / frames_measured_);
    frame_time_sum_ = 0.0;
    frames_measured_ = 0;
}

bool AppState::any_job_busy() const {
    // The photo flag counts only while a candidate exists, so a shrink for a dropped photo does
    // not keep the window repainting.
    return busy_.paper || busy_.lock || busy_.unlock || (busy_.photo && photo_candidate_.has_value());
}

// --- Events -------------------------------------------------------------------------

void AppState::drain_events() {
    for (JobEvent& event : channel_.second.drain()) apply_event(std::move(event));
}

void AppState::apply_event(JobEvent event) {
    // std::visit picks the on() overload that matches the event's alternative.
    std::visit([this](auto&& e) { on(std::move(e)); }, std::move(event));
}

void AppState::on(Prepared event) {
    // A failed preparation returns to Pick and shows the error as the status.
    if (!event.result) {
        status_ = std::move(event.result.error());
        screen_ = Screen::Pick;
        return;
    }
    // A new prepared send resets the password inputs, the last paper path, the photo state and any
    // earlier photo choice.
    clear_send_inputs();
    last_paper_path_.reset();
    drop_photo();
    original_photo_send.reset();
    smaller_photo_in_use = false;
    photo_choice_made = false;
    PreparedSend prepared = std::move(*event.result);
    // resend_title renames this one send and is then cleared.
    if (resend_title) {
        prepared.description.title = std::move(*resend_title);
        resend_title.reset();
    }
    // The photo is moved out of the prepared send. It becomes a candidate only when large_photos
    // is not "original", with the size and quality choices capped at 3 and 2.
    std::optional<PhotoCandidate> candidate = std::move(prepared.photo);
    prepared.photo.reset();
    prepared_ = std::move(prepared);
    drop_texture("send-preview");
    if (candidate && settings_.large_photos != "original") {
        photo_candidate_ = std::move(candidate);
        photo_size_choice = std::min<std::uint8_t>(settings_.photo_size, 3);
        photo_quality_choice = std::min<std::uint8_t>(settings_.photo_quality, 2);
    }
    screen_ = Screen::Ready;
    status_.clear();
    // The shrink starts only after the candidate is stored, because start_photo_shrink does
    // nothing without one.
    if (photo_candidate_) start_photo_shrink();
}

void AppState::on(LockDone event) {
    busy_.lock = false;
    // The busy flag clears even if the user has left Ready, and in that case the result is
    // discarded.
    if (screen_ != Screen::Ready) return;
    if (!event.result) {
        status_ = std::move(event.result.error());
        return;
    }
    // The locked payload goes either to the paper page, marked protected, or to the codes screen.
    if (event.next == LockNext::Paper) {
        start_paper(std::move(*event.result), true);
    } else {
        start_codes(std::move(*event.result));
    }
}

void AppState::on(PaperDone event) {
    busy_.paper = false;
    if (!event.result) {
        status_ = "Could not make the page: " + event.result.error();
        return;
    }
    const std::filesystem::path& path = *event.result;
    // After a success, the file is revealed, the send is recorded as "paper" and the path is kept.
    if (services_.launcher) services_.launcher->reveal_in_file_manager(path);
    status_ = fmt::format("Saved {} to Downloads. Print it at 100% size.", path.filename().string());
    record_sent("paper", event.protected_payload);
    last_paper_path_ = path;
}

void AppState::on(UnlockDone event) {
    busy_.unlock = false;
    if (!event.result) {
        unlock_message = std::move(event.result.error());
        return;
    }
    // The user may have left the page and dropped the item meanwhile.
    if (!pending_protected_) return;
    // An empty method is recorded as "light".
    std::string method = pending_protected_->method.empty() ? "light" : pending_protected_->method;
    pending_protected_.reset();
    unlock_password.clear();
    unlock_message.clear();
    complete_receive(std::move(*event.result), method, true);
}

void AppState::on(PhotoDone event) {
    busy_.photo = false;
    // A shrink started before drop_photo carries an older generation, so its result is ignored,
    // though the busy flag has already cleared.
    if (!photo_candidate_ || event.generation != photo_generation_) return;
    photo_result_ = std::move(event.result);
    // The smaller copy takes over only when the setting is "smaller", the user has not chosen, the
    // dialog is closed, the shrink succeeded and a send is prepared.
    if (settings_.large_photos == "smaller" && !photo_choice_made && !photo_dialog_showing && *photo_result_ &&
        prepared_) {
        // Use the smaller copy straight away, keeping the original to go back to.
        const PhotoResult& smaller = **photo_result_;
        original_photo_send = prepared_;
        prepared_->payload = smaller.payload;
        prepared_->description.title = smaller.name;
        prepared_->description.packed_size = smaller.payload.size();
        prepared_->description.total_size = smaller.smaller_size;
        smaller_photo_in_use = true;
        drop_texture("send-preview");
    }
}

void AppState::on(WifiProgress event) {
    progress_ = TransferProgress{true, event.done, event.total};
}

void AppState::on(WifiReceived event) {
    if (!event.result) {
        status_ = std::move(event.result.error());
        screen_ = Screen::Receive;
        return;
    }
    // Payloads received over Wi-Fi are recorded with the method "fast".
    finish_received(std::move(*event.result), "fast");
}

void AppState::on(WifiSent event) {
    // After an error, the screen returns to Ready only if a send is still prepared. Both outcomes
    // clear the progress and the mDNS registration.
    if (event.error) {
        status_ = *event.error + "  You can still show codes on this screen.";
        if (prepared_) screen_ = Screen::Ready;
    } else {
        record_sent("fast", false);
        status_ = "Sent on this Wi-Fi.";
        screen_ = Screen::Home;
    }
    progress_ = {};
    end_mdns_registration();
}

// --- Receiving ----------------------------------------------------------------------

void AppState::finish_received(Bytes payload, std::string method) {
    // Stopping first clears `receiving_`, drops the camera texture and ends the mDNS registration,
    // whichever branch follows.
    stop_receive();
    // A protected payload waits on the Unlock screen. on(UnlockDone) later passes the opened
    // payload to complete_receive.
    if (glint::lock::is_protected(payload)) {
        pending_protected_ = PendingProtected{std::move(payload), std::move(method)};
        unlock_password.clear();
        unlock_message.clear();
        status_.clear();
        screen_ = Screen::Unlock;
        return;
    }
    complete_receive(std::move(payload), method, false);
}

void AppState::complete_receive(Bytes payload, const std::string& method, bool protected_item) {
    // A missing reader is handled like a failed read.
    auto summary = jobs_.read_pack ? jobs_.read_pack(payload) : Outcome<PackSummary>(std::unexpected("no reader"));
    if (!summary) {
        status_ = "Could not open: " + summary.error();
        screen_ = Screen::Home;
        return;
    }
    RecentRecord record{Direction::Received, method, protected_item, app::received_title(*summary), std::move(payload)};
    const std::string title = record.title;
    // A missing store is handled like a failed add. The list is reloaded in either case.
    auto added = jobs_.add_recent ? jobs_.add_recent(std::move(record))
                                  : Outcome<RecentItem>(std::unexpected("no recent store"));
    reload_recent();
    RecentItem item;
    if (added) {
        item = std::move(*added);
        status_.clear();
    } else {
        // The item could not be kept; it is still shown once.
        item.direction = Direction::Received;
        item.method = method;
        item.protected_item = protected_item;
        item.title = title;
        // The fallback item takes its kind and file count from the pack summary.
        item.kind = std::string(pack::payload_kind_name(summary->kind));
        item.file_count = summary->entry_paths.size();
        status_ = capitalize_first(added.error());
    }
    // The view is marked just received, not opened from the list. Dropping "rev-img" makes the new
    // item's image upload again.
    received_ = ReceivedView{std::move(item), true, false};
    drop_texture("rev-img");
    screen_ = Screen::Received;
}

void AppState::record_sent(const std::string& method, bool protected_item) {
    // Nothing is recorded without a prepared send or a recent store.
    if (!prepared_ || !jobs_.add_recent) return;
    RecentRecord record{Direction::Sent, method, protected_item, prepared_->description.title, prepared_->payload};
    // When a Wi-Fi send used the smaller photo automatically, the list keeps the original payload
    // under the photo's file name, or under the original title if the candidate is gone.
    if (method == "fast" && smaller_photo_in_use && !photo_choice_made && original_photo_send) {
        record.pack = original_photo_send->payload;
        record.title = photo_candidate_ ? photo_candidate_->file_name : original_photo_send->description.title;
    }
    (void)jobs_.add_recent(std::move(record));
    reload_recent();
}

void AppState::reload_recent() {
    // Without a loader, `recent_` keeps its previous contents.
    if (jobs_.load_recent) recent_ = jobs_.load_recent();
}

void AppState::start_receive() {
    receiving_ = true;
    status_.clear();
    screen_ = Screen::Receive;
}

void AppState::stop_receive() {
    receiving_ = false;
    drop_texture("cam");
    end_mdns_registration();
}

// --- Jobs ---------------------------------------------------------------------------

template <typename Event, typename Request>
void AppState::spawn_job(std::function<Event(Request)> job, Request request) {
    // The worker captures its own copy of the sender and moves in the job and request, so it never
    // touches AppState.
    auto sender = channel_.first;
    auto work = [job = std::move(job), request = std::move(request), sender]() mutable {
        Event event = [&]() -> Event {
            // A missing job still produces a final event, so the busy flag clears.
            if (!job) return failed_event<Event>(request, "This is not available yet.");
            try {
                return job(std::move(request));
            } catch (const std::bad_alloc&) {
                return failed_event<Event>(request, "Not enough memory.");
            } catch (const std::exception& error) {
                return failed_event<Event>(request, capitalize_first(error.what()));
            }
        }();
        sender.send(std::move(event));
    };
    // A spawn hook, such as inline execution in the benchmark, replaces the thread.
    if (jobs_.spawn) {
        jobs_.spawn(std::move(work));
    } else {
        spawn_thread(std::move(work));
    }
}

void AppState::start_prepare_paths(std::vector<std::filesystem::path> paths, bool single_is_folder) {
    // The settings are copied at start, so changing them later does not affect this job.
    PreparePathsRequest request{std::move(paths), single_is_folder, settings_.extra_excludes,
                                settings_.light_raised_cap, settings_.large_photos, settings_.large_photo_kb};
    status_ = preparing_text;
    screen_ = Screen::Pick;
    spawn_job(jobs_.prepare_paths, std::move(request));
}

void AppState::start_prepare_text() {
    // Empty or whitespace-only text is rejected without starting a job.
    if (utf8::trim(composed_text).empty()) {
        status_ = "Nothing to send.";
        return;
    }
    status_ = preparing_text;
    spawn_job(jobs_.prepare_text, PrepareTextRequest{composed_text});
}

void AppState::start_lock(LockNext next) {
    // Without a prepared send this does nothing. Otherwise the prepared payload is locked with
    // typed_password.
    if (!prepared_) return;
    busy_.lock = true;
    status_ = "Locking…";
    spawn_job(jobs_.lock, LockRequest{prepared_->payload, typed_password, next});
}

void AppState::start_paper(Bytes payload, bool protected_payload) {
    busy_.paper = true;
    status_ = "Making the page…";
    // The page also receives the unlocked payload and its title, and it uses letter size depending
    // on the paper setting and the region.
    PaperRequest request{std::move(payload),
                         protected_payload,
                         prepared_ ? prepared_->payload : Bytes{},
                         prepared_ ? prepared_->description.title : "",
                         services_.downloads_dir(),
                         app::paper_is_letter(settings_.paper_size, services_.region())};
    spawn_job(jobs_.paper, std::move(request));
}

void AppState::start_codes(Bytes payload) {
    codes_payload_ = std::move(payload);
    // The rate measurement restarts, so the Codes screen measures only its own frames.
    frame_time_sum_ = 0.0;
    frames_measured_ = 0;
    screen_ = Screen::Codes;
}

void AppState::start_unlock() {
    if (!pending_protected_) return;
    busy_.unlock = true;
    unlock_message.clear();
    spawn_job(jobs_.unlock, UnlockRequest{pending_protected_->envelope, unlock_password});
}

void AppState::start_photo_shrink() {
    if (!photo_candidate_) return;
    busy_.photo = true;
    // The request carries the current generation so that on(PhotoDone) can match it.
    spawn_job(jobs_.photo_shrink,
              PhotoShrinkRequest{*photo_candidate_, photo_size_choice, photo_quality_choice, photo_generation_});
}

void AppState::apply_settings() {
    (void)app::save_settings(services_.config_dir(), settings_);
    discovery_running_ = settings_.fast_enabled;
}

std::shared_ptr<std::atomic<bool>> AppState::new_cancel_flag() {
    cancel_ = std::make_shared<std::atomic<bool>>(false);
    return cancel_;
}

// --- Navigation ---------------------------------------------------------------------

void AppState::clear_send_inputs() {
    typed_password.clear();
    password_on = false;
    show_password = false;
}

void AppState::drop_photo() {
    photo_candidate_.reset();
    photo_result_.reset();
    ++photo_generation_;  // results of earlier shrinks no longer fit
}

void AppState::go_home() {
    clear_send_inputs();
    drop_photo();
    original_photo_send.reset();
    smaller_photo_in_use = false;
    last_paper_path_.reset();
    pending_protected_.reset();
    unlock_password.clear();
    unlock_message.clear();
    stop_receive();
    // Setting the shared flag tells any worker that holds it to stop. It stays set until
    // new_cancel_flag replaces it.
    cancel_->store(true);
    end_mdns_registration();
    for (const char* name : {"ticket", "qr-grid", "send-preview", "rev-img"}) drop_texture(name);
    codes_payload_.reset();
    prepared_.reset();
    received_.reset();
    progress_ = {};
    status_.clear();
    screen_ = Screen::Home;
}

void AppState::open_settings() {
    // Settings returns to Ready only when it was opened from Ready. Leaving Receive stops
    // receiving.
    settings_return_ = screen_ == Screen::Ready ? std::optional<Screen>(Screen::Ready) : std::nullopt;
    if (screen_ == Screen::Receive) stop_receive();
    screen_ = Screen::SettingsPage;
}

void AppState::open_help(std::optional<std::string> topic) {
    // Opening help from help keeps the first return screen, so moving between topics does not trap
    // Back.
    if (screen_ != Screen::HelpPage) {
        help_return_ = screen_;
        if (screen_ == Screen::Receive) stop_receive();
    }
    // Each topic is listed once, in the order it was first opened.
    if (topic && std::find(help_opened_topics_.begin(), help_opened_topics_.end(), *topic) == help_opened_topics_.end()) {
        help_opened_topics_.push_back(*topic);
    }
    help_topic_ = std::move(topic);
    screen_ = Screen::HelpPage;
}

void AppState::go_back() {
    switch (screen_) {
        case Screen::Home: return;
        case Screen::Pick: go_home(); return;
        case Screen::TextEntry: screen_ = Screen::Pick; return;
        case Screen::Ready:
            clear_send_inputs();
            screen_ = Screen::Pick;
            return;
        case Screen::Codes:
            codes_payload_.reset();
            drop_texture("qr-grid");
            screen_ = Screen::Ready;
            return;
        case Screen::WifiWaiting:
        case Screen::WifiSending:
            cancel_->store(true);
            end_mdns_registration();
            drop_texture("ticket");
            screen_ = Screen::Ready;
            return;
        case Screen::Receive:
        case Screen::Received:
        case Screen::Unlock: go_home(); return;
        case Screen::SettingsPage:
            // Back returns to Ready only while a send is still prepared; otherwise it goes home.
            if (settings_return_ == Screen::Ready && prepared_) {
                screen_ = Screen::Ready;
            } else {
                go_home();
            }
            return;
        case Screen::HelpPage: {
            const std::optional<Screen> back = help_return_;
            // No return screen, or help itself, goes home. Ready needs a prepared send. Receive
            // restarts receiving, because opening help stopped it.
            if (!back || *back == Screen::HelpPage) {
                go_home();
            } else if (*back == Screen::Ready) {
                if (prepared_) {
                    screen_ = Screen::Ready;
                } else {
                    go_home();
                }
            } else if (*back == Screen::Receive) {
                start_receive();
            } else {
                screen_ = *back;
            }
            return;
        }
    }
}

}  // namespace glint::desktop
