/*
 * Implements AppState's per-frame driving and the actions that span several flows. begin_frame
 * first applies queued job events, then starts a send from dropped files, polls a camera receive,
 * and picks the repaint schedule from the screen and busy state. Events are dispatched by type
 * through std::visit to the flow that owns them; a Wi-Fi receive result goes to finish_received,
 * back to Receive, or to a failure message. Back, Enter and Escape become flow calls chosen by the
 * current screen, and go_home resets every flow.
 */
#include "state/app_state.hpp"

#include <chrono>
#include <system_error>
#include <utility>
#include <variant>

#include "glint/base/utf8_text.hpp"

namespace glint::desktop {

namespace {

// The error_code overload makes a missing or unreadable path give false instead of throwing.
bool is_folder(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::is_directory(path, ec);
}

// Merges the lambdas into one visitor, so each JobEvent alternative reaches its own handler.
template <typename... Handlers>
struct Overloaded : Handlers... {
    using Handlers::operator()...;
};

}  // namespace

// Members are built in the header's declaration order, not the order of this list. channel_ exists
// before jobs_ takes its sender, and each flow gets references only to members declared above it.
// Reordering the fields would hand flows references to members not yet built.
AppState::AppState(SystemServices services, Jobs jobs, std::vector<std::filesystem::path> paths)
    : services_(std::move(services)),
      jobs_(std::move(jobs), channel_.first),
      settings_(services_),
      recent_(jobs_, navigation_, textures_, services_, opener_),
      send_(navigation_, textures_, jobs_, recent_, settings_, services_, opener_),
      receive_(navigation_, textures_, jobs_, recent_),
      wifi_(navigation_, textures_, settings_, jobs_.jobs().wifi, jobs_.sender()) {
    // Discovery follows the saved setting at start, just as apply_settings does after an edit.
    wifi_.set_discovery_running(settings_.values().fast_enabled);
    recent_.reload();
    if (paths.empty()) return;
    // The flag is true only for exactly one path that is a directory. Two folders, or one file,
    // give false.
    const bool single_is_folder = paths.size() == 1 && is_folder(paths.front());
    send_.start_prepare_paths(std::move(paths), single_is_folder);
}

// --- The frame ------------------------------------------------------------------------

RepaintRequest AppState::begin_frame(const FrameInput& input) {
    // Events are applied first, so this frame's choices see the latest job results.
    drain_events();

    std::vector<std::filesystem::path> dropped;
    for (const auto& file : input.dropped_files) {
        // Null or empty entries are skipped.
        if (file && !file->empty()) dropped.push_back(*file);
    }
    // On a screen that takes no drops, the dropped paths are discarded.
    if (!dropped.empty() && screen_accepts_dropped_files(screen())) {
        const bool single_is_folder = dropped.size() == 1 && is_folder(dropped.front());
        send_.start_prepare_paths(std::move(dropped), single_is_folder);
    }

    // Leaving the Receive screen in any way (a preparation that succeeded, a
    // dropped file, a Wi-Fi transfer) stops the camera and the finder.
    if (receive_.receiving() && screen() != Screen::Receive) stop_receive();
    // receiving() is checked again because the stop just above may have ended the receive.
    if (receive_.receiving()) {
        ReceivePoll polled = receive_.poll();
        // Tickets read by the camera go to the Wi-Fi state. A complete payload ends the receive as
        // a codes transfer.
        for (const std::string& ticket : polled.tickets) wifi_.on_ticket_scanned(ticket);
        if (polled.payload) finish_received(std::move(*polled.payload), app::TransferMethod::Codes);
    }

    // The send panel serves the whole transfer once its progress runs.
    if (screen() == Screen::WifiWaiting && wifi_.progress().present) navigation_.show(Screen::WifiSending);
    // Codes repaints every frame because frames are paced by display refreshes. WifiSending and
    // Receive repaint about every 15 ms.
    switch (screen()) {
        case Screen::Codes:
            send_.measure_display_rate(input.frame_seconds);
            send_.advance_codes(input.previous_frame_shown);
            return RepaintRequest::immediately();
        case Screen::WifiSending:
        case Screen::Receive: wifi_.check_nearby(); return RepaintRequest::after(0.015);
        default: break;
    }
    // A "?" button's topic is scrolled to over the next frames.
    if (screen() == Screen::HelpPage && help_.topic()) return RepaintRequest::immediately();
    // While anything is busy or waiting, the state polls every 0.1 s, so channel results are
    // applied without user input.
    if (any_job_busy() || status().kind == StatusClass::Busy || screen() == Screen::WifiWaiting) {
        return RepaintRequest::after(0.1);
    }
    return RepaintRequest::on_input();
}

bool AppState::any_job_busy() const {
    return send_.job_busy() || receive_.unlock_busy() || recent_.busy() || opener_.waiting();
}

// --- Events ---------------------------------------------------------------------------

void AppState::drain_events() {
    for (JobEvent& event : channel_.second.drain()) apply_event(std::move(event));
}

void AppState::apply_event(JobEvent event) {
    std::visit(Overloaded{
                   [this](Prepared e) { send_.on(std::move(e)); },
                   [this](LockDone e) { send_.on(std::move(e)); },
                   [this](PaperDone e) { send_.on(std::move(e)); },
                   [this](PhotoDone e) { send_.on(std::move(e)); },
                   [this](UnlockDone e) { receive_.on(std::move(e)); },
                   [this](WifiProgress e) { wifi_.on(e); },
                   [this](WifiIncoming e) { wifi_.on(std::move(e)); },
                   [this](WifiReceived e) {
                       // The rest runs only for a result that take_receive_end accepts.
                       if (!wifi_.take_receive_end(e)) return;
                       if (e.result) {
                           finish_received(std::move(*e.result), app::TransferMethod::WiFi);
                       } else if (wifi_.take_pin_failure(e.result.error())) {
                           receive_.start();  // the prompt says it by its PIN field
                       } else {
                           receive_.show_wifi_failure(std::move(e.result.error()));
                       }
                   },
                   [this](WifiSent e) { wifi_.on(std::move(e), send_); },
                   [this](RecentRecorded e) { recent_.on(std::move(e)); },
                   [this](RecentPicture e) { recent_.on(std::move(e)); },
                   [this](RecentText e) { recent_.on(std::move(e)); },
                   [this](RecentExported e) { recent_.on(std::move(e)); },
                   [this](FilesPicked e) { send_.on(std::move(e)); },
                   [this](SaveFolderPicked e) { recent_.on(std::move(e)); },
                   [this](Launched e) { opener_.on(std::move(e)); },
               },
               std::move(event));
}

// --- Across the flows -----------------------------------------------------------------

void AppState::start_wifi_send() { wifi_.start_send(send_); }

void AppState::show_codes_instead_of_wifi() {
    // A payload too large for codes keeps its Wi-Fi send; the status says why.
    if (send_.fits_codes()) wifi_.cancel_transfer();
    send_.show_codes();
}

void AppState::finish_received(Bytes payload, app::TransferMethod method) {
    // The camera and the registration end before the payload is handed over; the Wi-Fi overload
    // does the same.
    stop_receive();
    receive_.take(std::move(payload), method);
}

void AppState::finish_received(WifiPayload payload, app::TransferMethod method) {
    stop_receive();
    // A pack is handed over as its file; otherwise the in-memory envelope is used.
    if (payload.pack_file) {
        receive_.take_file(std::move(payload.pack_file), method);
    } else {
        receive_.take(std::move(payload.envelope), method);
    }
}

void AppState::stop_receive() {
    receive_.stop();
    wifi_.end_registration();
}

void AppState::resend_recent(const RecentItem& item) {
    recent_.close_received();
    if (item.is_text()) {
        send_.keep_title_for_next_send(item.title);
        // read_recent_text may be unset in Jobs. In that case the item's snippet text is what gets
        // sent.
        const auto& read = jobs_.jobs().read_recent_text;
        send_.set_composed_text(read ? read(item) : std::string(item.snippet_text()));
        send_.start_prepare_text();
        navigation_.show(Screen::Pick);
        return;
    }
    // With no kept files, only an attention status is set and no preparation starts.
    if (item.kept_files.empty()) {
        navigation_.set_status(Status::attention("The files are no longer kept here, so they can't be sent again."));
        return;
    }
    send_.keep_title_for_next_send(item.title);
    // One kept file is sent alone as a non-folder. Several are sent as their files_folder with the
    // folder flag, so three kept files become {files_folder}, true.
    if (item.kept_files.size() == 1) {
        send_.start_prepare_paths({item.kept_files.front()}, false);
    } else {
        send_.start_prepare_paths({item.files_folder}, true);
    }
}

void AppState::remove_recent(const std::string& id) {
    recent_.remove(id);
    go_home();
}

void AppState::apply_settings() {
    settings_.save();
    wifi_.set_discovery_running(settings_.values().fast_enabled);
}

void AppState::clear_recent() {
    recent_.clear();
    // Also closes the confirmation question.
    settings_.ask_clear_recent(false);
    navigation_.set_status(Status::done("Recent cleared."));
}

void AppState::go_home() {
    // Cleared first: leaving Received may report kept copies the store removed.
    navigation_.clear_status();
    // Every flow is reset and receiving is stopped before Home is shown.
    send_.reset();
    receive_.reset();
    stop_receive();
    wifi_.reset();
    navigation_.show(Screen::Home);
}

void AppState::open_settings() {
    // Settings and help leave Receive, so the camera is stopped here first.
    if (screen() == Screen::Receive) stop_receive();
    navigation_.open_settings();
}

void AppState::open_help(std::optional<std::string> topic) {
    if (screen() == Screen::Receive) stop_receive();
    navigation_.open_help();
    help_.open(std::move(topic));
}

void AppState::shut_down() {
    // Long enough for the chunk in flight and the sender's close.
    constexpr std::chrono::milliseconds kStopGrace{2500};
    // Wi-Fi gets up to 2.5 s to stop.
    wifi_.shut_down(kStopGrace);
}

void AppState::go_back() {
    // Back from a Wi-Fi receive stops it and returns to Receive, where it began.
    if (screen() == Screen::WifiSending && wifi_.direction() == WifiDirection::Receiving) {
        wifi_.stop_receive();
        receive_.start();
        return;
    }
    // The step is worked out before the page cleanup below, from whether a prepared send exists.
    const BackStep step = navigation_.back_step(send_.prepared().has_value());
    // Leaving a page of the send undoes what that page started.
    switch (screen()) {
        case Screen::Ready: send_.clear_password(); break;
        case Screen::Codes: send_.stop_codes(); break;
        case Screen::WifiWaiting:
        case Screen::WifiSending: wifi_.cancel_transfer(); break;
        default: break;
    }
    // Every BackStep kind returns from here.
    switch (step.kind) {
        case BackStep::Kind::Nothing: return;
        case BackStep::Kind::HomeReset: go_home(); return;
        case BackStep::Kind::Show: navigation_.show(step.screen); return;
        case BackStep::Kind::ReceiveAgain: receive_.start(); return;
    }
}

void AppState::enter_pressed() {
    switch (screen()) {
        case Screen::Home: send_.open_pick(); return;
        case Screen::TextEntry:
            // Text that is only whitespace does not start a send.
            if (!utf8::trim(send_.composed_text()).empty()) send_.start_prepare_text();
            return;
        case Screen::Ready:
            if (send_.show_codes_enabled()) send_.show_codes();
            return;
        case Screen::Codes:
            // Done needs a display that has finished its first pass. The display may be null
            // before the codes exist.
            if (const CodeDisplay* display = send_.code_display(); display != nullptr && display->first_pass_done()) {
                send_.finish_codes();
                go_home();
            }
            return;
        case Screen::Receive:
            // Enter accepts only when a Wi-Fi offer is selected.
            if (wifi_.selected()) wifi_.start_receive();
            return;
        case Screen::Unlock: receive_.start_unlock(); return;
        default: return;
    }
}

void AppState::escape_pressed() {
    // Order of tries: decline an offer, then cancel Clear recent, then Back.
    if (screen() == Screen::Receive && wifi_.selected()) {
        wifi_.decline();
        return;
    }
    if (screen() == Screen::SettingsPage && settings_.clear_recent_asked()) {
        settings_.ask_clear_recent(false);
        return;
    }
    go_back();
}

}  // namespace glint::desktop
