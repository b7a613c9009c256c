#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "glint/base/bytes.hpp"
#include "state/job_event.hpp"
#include "state/job_runner.hpp"
#include "state/navigation.hpp"
#include "state/photo_variant.hpp"
#include "state/recent_state.hpp"
#include "state/settings_state.hpp"
#include "state/texture_names.hpp"
#include "system/system_services.hpp"

namespace glint::desktop {

// A send from choosing what to send to showing it: Pick, TextEntry, Ready,
// Codes, the paper page, the password lock and the smaller photo.
class SendFlow {
public:
    // Jobs running now; each flag is set by the operation that starts the job
    // and cleared only by the job's final event.
    struct Busy {
        bool paper = false;
        bool lock = false;
        bool photo = false;
    };

    SendFlow(Navigation& navigation, TextureNames& textures, JobRunner& jobs, RecentState& recent,
             const SettingsState& settings, const SystemServices& services);

    // --- Pick and TextEntry -------------------------------------------------------------
    // The Send tile: choose files, a folder or a text.
    void open_pick() { navigation_.show(Screen::Pick); }
    // Prepares a send of files or a folder; shows Pick with "Preparing…".
    void start_prepare_paths(std::vector<std::filesystem::path> paths, bool single_is_folder);
    // Prepares a send of the composed text.
    void start_prepare_text();
    const std::string& composed_text() const { return composed_text_; }
    void set_composed_text(std::string text) { composed_text_ = std::move(text); }
    // The title the next prepared send takes (Send again, Forward).
    const std::optional<std::string>& title_for_next_send() const { return title_for_next_send_; }
    void keep_title_for_next_send(std::string title) { title_for_next_send_ = std::move(title); }

    // --- Ready --------------------------------------------------------------------------
    // The prepared payload and its description; absent until a preparation succeeds.
    const std::optional<PreparedSend>& prepared() const { return prepared_; }
    const std::string& typed_password() const { return typed_password_; }
    bool password_on() const { return password_on_; }
    bool show_password() const { return show_password_; }
    void set_typed_password(std::string password) { typed_password_ = std::move(password); }
    void set_password_on(bool on) { password_on_ = on; }
    void set_show_password(bool show) { show_password_ = show; }
    // Clears the typed password, the password switch and the show-password flag.
    void clear_password();
    // Protects the prepared payload with the typed password, then continues with `next`.
    void start_lock(LockNext next);
    // Writes the paper page of `payload` into Downloads.
    void start_paper(Bytes payload, bool protected_payload);
    const std::optional<std::filesystem::path>& last_paper_path() const { return last_paper_path_; }
    // Adds the current send to the recent list as sent by `method`.
    void record_sent(const std::string& method, bool protected_item);

    // --- Codes --------------------------------------------------------------------------
    void start_codes(Bytes payload);
    // Back from Codes: the codes are dropped.
    void stop_codes();
    const std::optional<Bytes>& codes_payload() const { return codes_payload_; }
    // The display's refresh rate as measured on the Codes screen; 60 until then.
    std::uint32_t display_rate() const { return display_rate_; }
    void measure_display_rate(double frame_seconds);

    // --- Smaller photo -----------------------------------------------------------------
    const PhotoVariant& photo() const { return photo_; }
    PhotoVariant& photo() { return photo_; }
    void start_photo_shrink();

    // --- Jobs and events ----------------------------------------------------------------
    const Busy& busy() const { return busy_; }
    bool job_busy() const;
    void on(Prepared event);
    void on(LockDone event);
    void on(PaperDone event);
    void on(PhotoDone event);

    // Home reset: forgets the send, its inputs, codes and photo.
    void reset();

private:
    Navigation& navigation_;
    TextureNames& textures_;
    JobRunner& jobs_;
    RecentState& recent_;
    const SettingsState& settings_;
    const SystemServices& services_;

    std::string composed_text_;
    std::optional<std::string> title_for_next_send_;
    std::string typed_password_;
    bool password_on_ = false;
    bool show_password_ = false;
    std::optional<PreparedSend> prepared_;
    std::optional<std::filesystem::path> last_paper_path_;
    std::optional<Bytes> codes_payload_;
    std::uint32_t display_rate_ = 60;
    double frame_time_sum_ = 0.0;
    int frames_measured_ = 0;
    PhotoVariant photo_;
    Busy busy_;
};

// The display refresh rate from a mean frame time: rounded, 30..240.
std::uint32_t refresh_rate_from_mean(double mean_frame_seconds);

}  // namespace glint::desktop
