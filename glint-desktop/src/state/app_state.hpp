#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "glint/base/bytes.hpp"
#include "glint/base/channel.hpp"
#include "state/frame.hpp"
#include "state/help_topics.hpp"
#include "state/job_event.hpp"
#include "state/job_runner.hpp"
#include "state/jobs.hpp"
#include "state/navigation.hpp"
#include "state/opener.hpp"
#include "state/receive_flow.hpp"
#include "state/recent_state.hpp"
#include "state/screen.hpp"
#include "state/send_flow.hpp"
#include "state/settings_state.hpp"
#include "state/texture_names.hpp"
#include "state/wifi_state.hpp"
#include "system/system_services.hpp"

namespace glint::desktop {

// Everything the window shows and every transfer in progress needs, one flow
// per part: navigation, send, receive, recent, Wi-Fi, settings and help.
// Lives on the window thread; background work reports through the event
// channel, whose events go to the flow they belong to. What spans several
// flows (Home reset, Back, leaving the camera page) is done here.
class AppState {
public:
    // Loads the settings and the recent list, then starts preparing a send of
    // `paths` when there are any (the paths given on the command line).
    AppState(SystemServices services, Jobs jobs, std::vector<std::filesystem::path> paths);
    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;

    // One frame's work before drawing: apply waiting events, take dropped
    // files, the current screen's periodic work; returns when to draw next.
    RepaintRequest begin_frame(const FrameInput& input);

    // Applies every waiting event in the order sent.
    void drain_events();
    void apply_event(JobEvent event);
    // A sender for background work outside the jobs (Wi-Fi workers).
    Channel<JobEvent>::Sender event_sender() const { return jobs_.sender(); }

    // The window has closed: a Wi-Fi receive under way is stopped, with a
    // moment for its worker to tell the sender.
    void shut_down();

    // --- Across the flows -----------------------------------------------------------
    void go_back();
    // Enter, when no control took it: the page's main action, when it can
    // be done now (Send on Home, Continue, Show codes, Done after the first
    // pass, Accept on a Wi-Fi offer, Unlock).
    void enter_pressed();
    // Escape: what Back does (it also stops codes shown in the whole
    // window); a question on the page is answered no first (a Wi-Fi offer
    // is declined, Clear recent is cancelled).
    void escape_pressed();
    // Home reset: forgets the send, the receive and the transfer; shows Home.
    void go_home();
    void open_settings();
    void open_help(std::optional<std::string> topic);
    // Completes a receive: stops receiving, then hands the payload to the receive flow.
    void finish_received(Bytes payload, app::TransferMethod method);
    // The same for a Wi-Fi receive: a pack stays in its spool file, an envelope is in memory.
    void finish_received(WifiPayload payload, app::TransferMethod method);
    // Forward or Send again: prepares a new send of a recent item's text or
    // kept files under its title.
    void resend_recent(const RecentItem& item);
    // Remove on Received: deletes the item and its kept copy, then Home reset.
    void remove_recent(const std::string& id);
    // Saves the edited settings and follows the Wi-Fi switch.
    void apply_settings();
    // Settings' "Clear recent and kept copies": empties Recent and says so.
    void clear_recent();
    bool any_job_busy() const;
    // The Wi-Fi button on Ready: serves the Wi-Fi payload on this network.
    void start_wifi_send();
    // "Show codes on this screen instead": leaves the Wi-Fi send, shows the codes.
    void show_codes_instead_of_wifi();

    // --- The flows ------------------------------------------------------------------
    Screen screen() const { return navigation_.screen(); }
    const Status& status() const { return navigation_.status(); }
    Navigation& navigation() { return navigation_; }
    Opener& opener() { return opener_; }
    const Navigation& navigation() const { return navigation_; }
    SendFlow& send() { return send_; }
    const SendFlow& send() const { return send_; }
    ReceiveFlow& receive() { return receive_; }
    const ReceiveFlow& receive() const { return receive_; }
    RecentState& recent() { return recent_; }
    const RecentState& recent() const { return recent_; }
    WifiState& wifi() { return wifi_; }
    const WifiState& wifi() const { return wifi_; }
    SettingsState& settings() { return settings_; }
    const SettingsState& settings() const { return settings_; }
    HelpTopics& help() { return help_; }
    const HelpTopics& help() const { return help_; }
    TextureNames& textures() { return textures_; }
    const TextureNames& textures() const { return textures_; }
    SystemServices& services() { return services_; }
    const SystemServices& services() const { return services_; }

private:
    // Stops the camera and ends the current mDNS registration.
    void stop_receive();

    SystemServices services_;
    std::pair<Channel<JobEvent>::Sender, Channel<JobEvent>::Receiver> channel_ = Channel<JobEvent>::make();
    JobRunner jobs_;
    Navigation navigation_;
    Opener opener_{services_, jobs_, navigation_};
    TextureNames textures_;
    SettingsState settings_;
    RecentState recent_;
    HelpTopics help_;
    SendFlow send_;
    ReceiveFlow receive_;
    WifiState wifi_;
};

}  // namespace glint::desktop
