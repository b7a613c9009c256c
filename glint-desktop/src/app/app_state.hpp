#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/event_channel.hpp"
#include "app/job_event.hpp"
#include "app/jobs.hpp"
#include "app/recent_item.hpp"
#include "app/screen.hpp"
#include "glint/base/bytes.hpp"
#include "glint/app/settings.hpp"
#include "system/system_services.hpp"

namespace glint::desktop {

// When the frame loop wants its next frame.
struct RepaintRequest {
    enum class When : std::uint8_t { OnInput, Immediately, After };
    When when = When::OnInput;
    double after_seconds = 0.0;

    static RepaintRequest on_input() { return {}; }
    static RepaintRequest immediately() { return {When::Immediately, 0.0}; }
    static RepaintRequest after(double seconds) { return {When::After, seconds}; }
    friend bool operator==(const RepaintRequest&, const RepaintRequest&) = default;
};

// What the window hands to one frame.
struct FrameInput {
    std::vector<std::optional<std::filesystem::path>> dropped_files;  // an entry may lack a path
    double frame_seconds = 0.0;
};

// The view of an item just received or opened from the recent list.
struct ReceivedView {
    RecentItem item;
    bool just_received = false;
    bool opened_from_list = false;
};

// A received protected payload waiting for its password.
struct PendingProtected {
    Bytes envelope;
    std::string method;
};

struct TransferProgress {
    bool present = false;
    std::uint64_t done = 0;
    std::uint64_t total = 0;
};

// Jobs running now; each flag is set by the operation that starts the job and
// cleared only by the job's final event.
struct BusyFlags {
    bool paper = false;
    bool lock = false;
    bool unlock = false;
    bool photo = false;
};

// Everything the window shows and every transfer in progress needs. Lives on
// the window thread; background work reports through the event channel.
class AppState {
public:
    // Loads the settings and the recent list, then starts preparing a send of
    // `paths` when there are any (the paths given on the command line).
    AppState(SystemServices services, Jobs jobs, std::vector<std::filesystem::path> paths);

    // One frame's work before drawing: apply waiting events, take dropped
    // files, the current screen's periodic work; returns when to draw next.
    RepaintRequest begin_frame(const FrameInput& input);

    // Applies every waiting event in the order sent.
    void drain_events();
    void apply_event(JobEvent event);

    // A sender for background work outside the jobs (Wi-Fi workers).
    EventChannel<JobEvent>::Sender event_sender() const { return channel_.first; }

    // --- Operations -----------------------------------------------------------------
    void set_status(std::string text) { status_ = std::move(text); }
    void start_prepare_paths(std::vector<std::filesystem::path> paths, bool single_is_folder);
    void start_prepare_text();
    void start_lock(LockNext next);
    void start_paper(Bytes payload, bool protected_payload);
    void start_codes(Bytes payload);
    void start_unlock();
    void start_photo_shrink();
    void start_receive();
    void stop_receive();
    void finish_received(Bytes payload, std::string method);
    void record_sent(const std::string& method, bool protected_item);
    void apply_settings();

    // --- Navigation -----------------------------------------------------------------
    void go_back();
    void go_home();
    void open_settings();
    void open_help(std::optional<std::string> topic);
    void show(Screen screen) { screen_ = screen; }

    // --- What the pages read ----------------------------------------------------------
    Screen screen() const { return screen_; }
    const std::string& status() const { return status_; }
    const app::Settings& settings() const { return settings_; }
    app::Settings& settings_mut() { return settings_; }
    const std::vector<RecentItem>& recent() const { return recent_; }
    const BusyFlags& busy() const { return busy_; }
    bool any_job_busy() const;
    const std::optional<PreparedSend>& prepared() const { return prepared_; }
    const std::optional<ReceivedView>& received_view() const { return received_; }
    const std::optional<PendingProtected>& pending_protected() const { return pending_protected_; }
    const TransferProgress& progress() const { return progress_; }
    const std::optional<std::filesystem::path>& last_paper_path() const { return last_paper_path_; }
    const std::optional<PhotoCandidate>& photo_candidate() const { return photo_candidate_; }
    const std::optional<Outcome<PhotoResult>>& photo_result() const { return photo_result_; }
    std::uint64_t photo_generation() const { return photo_generation_; }
    bool cancel_requested() const { return cancel_->load(); }
    std::shared_ptr<std::atomic<bool>> cancel_flag() const { return cancel_; }
    // A new, unset cancel flag for the next Wi-Fi worker; workers of earlier
    // transfers keep the old one, which stays set.
    std::shared_ptr<std::atomic<bool>> new_cancel_flag();
    bool receiving() const { return receiving_; }
    bool discovery_running() const { return discovery_running_; }
    bool mdns_registered() const { return mdns_registered_; }
    const std::optional<Bytes>& codes_payload() const { return codes_payload_; }
    std::uint32_t display_rate() const { return display_rate_; }
    const std::optional<std::string>& help_topic() const { return help_topic_; }
    const std::vector<std::string>& help_opened_topics() const { return help_opened_topics_; }
    std::optional<Screen> help_return() const { return help_return_; }
    const std::set<std::string>& textures() const { return textures_; }
    const SystemServices& services() const { return services_; }
    SystemServices& services() { return services_; }

    // --- Inputs the pages edit ---------------------------------------------------------
    std::string composed_text;
    std::string typed_password;
    bool password_on = false;
    bool show_password = false;
    std::string unlock_password;
    std::string unlock_message;
    std::string wifi_pin;
    std::optional<std::string> resend_title;  // kept by the next prepared send
    std::uint8_t photo_size_choice = 2;
    std::uint8_t photo_quality_choice = 1;
    bool photo_choice_made = false;
    bool photo_dialog_showing = false;
    bool smaller_photo_in_use = false;
    std::optional<PreparedSend> original_photo_send;  // kept while the smaller copy is in use

    // Textures are uploaded by the drawing side and named here so that
    // leaving a page can drop them.
    void add_texture(const std::string& name) { textures_.insert(name); }
    void drop_texture(const std::string& name) { textures_.erase(name); }

private:
    void on(Prepared event);
    void on(LockDone event);
    void on(PaperDone event);
    void on(UnlockDone event);
    void on(PhotoDone event);
    void on(WifiProgress event);
    void on(WifiReceived event);
    void on(WifiSent event);

    template <typename Event, typename Request>
    void spawn_job(std::function<Event(Request)> job, Request request);
    void clear_send_inputs();
    void drop_photo();
    void end_mdns_registration() { mdns_registered_ = false; }
    void complete_receive(Bytes payload, const std::string& method, bool protected_item);
    void measure_display_rate(double frame_seconds);
    void reload_recent();

    SystemServices services_;
    Jobs jobs_;
    app::Settings settings_;
    std::vector<RecentItem> recent_;
    Screen screen_ = Screen::Home;
    std::optional<Screen> help_return_;
    std::optional<Screen> settings_return_;
    std::string status_;
    std::pair<EventChannel<JobEvent>::Sender, EventChannel<JobEvent>::Receiver> channel_ = EventChannel<JobEvent>::make();
    std::shared_ptr<std::atomic<bool>> cancel_ = std::make_shared<std::atomic<bool>>(false);
    BusyFlags busy_;
    std::optional<PreparedSend> prepared_;
    std::optional<PhotoCandidate> photo_candidate_;
    std::optional<Outcome<PhotoResult>> photo_result_;
    std::uint64_t photo_generation_ = 0;
    std::optional<Bytes> codes_payload_;
    std::uint32_t display_rate_ = 60;
    double frame_time_sum_ = 0.0;
    int frames_measured_ = 0;
    bool receiving_ = false;
    bool discovery_running_ = false;
    bool mdns_registered_ = false;
    TransferProgress progress_;
    std::optional<ReceivedView> received_;
    std::optional<PendingProtected> pending_protected_;
    std::optional<std::filesystem::path> last_paper_path_;
    std::optional<std::string> help_topic_;
    std::vector<std::string> help_opened_topics_;
    std::set<std::string> textures_;
};

// The display refresh rate from a mean frame time: rounded, 30..240.
std::uint32_t refresh_rate_from_mean(double mean_frame_seconds);

}  // namespace glint::desktop
