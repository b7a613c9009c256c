#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "glint/base/bytes.hpp"
#include "glint/codes/profiles.hpp"
#include "state/code_display.hpp"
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
    // The Files and Folder cards: opens the system's dialog on its own thread,
    // so the window keeps drawing. Its answer starts a preparation only if
    // the user stayed on Pick meanwhile. Nothing while a dialog is open.
    void open_file_dialog(bool folder);
    bool file_dialog_open() const { return dialog_.has_value(); }
    void on(FilesPicked event);
    // Prepares a send of files or a folder; shows Pick with "Preparing…".
    void start_prepare_paths(std::vector<std::filesystem::path> paths, bool single_is_folder);
    // The Paste card: the clipboard's text, if any, replaces the composed text; shows TextEntry.
    void open_text_entry(std::optional<std::string> pasted);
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
    // Protects the prepared payload with the typed password, then continues
    // with `next`; a password under 6 characters only sets the status.
    void start_lock(LockNext next);

    // The Ready page's rules, decided on the bytes that will be sent: the
    // pack, plus the envelope's 68 bytes when the password is on.
    std::uint64_t bytes_to_send() const;
    bool fits_codes() const;
    // Codes on one paper page for those bytes; 0 when they do not fit one.
    std::uint32_t paper_codes() const;
    // "Use at least 6 characters." while the password on has 1 to 5 characters.
    std::optional<std::string> password_hint() const;
    bool password_acceptable() const;
    bool show_codes_enabled() const;
    bool print_enabled() const;
    bool wifi_enabled() const;
    // The content area of the window in points and its pixels per point,
    // which the codes and the send-time estimates are sized for.
    void set_content_area(double width, double height, double pixels_per_point);
    // The light parameters of the speed option `option` for this window.
    codes::LightParams params_for(codes::SpeedChoice option) const;
    // The send-time estimate of the speed option `option` ("~12 s").
    std::string speed_estimate(codes::SpeedChoice option) const;
    // The send-time estimate of `bytes` at the current speed.
    std::string estimate_for(std::uint64_t bytes) const;
    // Writes the paper page of `payload` into Downloads.
    void start_paper(Bytes payload, bool protected_payload);
    // The Show codes and Print on paper buttons: the prepared payload, locked
    // first when the password is on.
    void show_codes();
    void print_on_paper();
    const std::optional<std::filesystem::path>& last_paper_path() const { return last_paper_path_; }
    // Adds the current send to the recent list as sent by `method`.
    void record_sent(app::TransferMethod method, bool protected_item);

    // --- Codes --------------------------------------------------------------------------
    // Checks `payload` against the codes limit, then shows Codes at once
    // while the sender is made on its own thread.
    void start_codes(Bytes payload);
    // Back from Codes: the codes are dropped.
    void stop_codes();
    // Done on Codes: records the send as sent by light.
    void finish_codes();
    // The payload on Codes, or null when no codes are shown.
    const Bytes* codes_payload() const { return codes_payload_.get(); }
    CodeDisplay* code_display() { return code_display_.get(); }
    // One display refresh on the Codes screen (after measuring it).
    void advance_codes(bool previous_frame_shown = true);
    // The display's refresh rate as measured on the Codes screen; 60 until then.
    std::uint32_t display_rate() const { return display_rate_; }
    void measure_display_rate(double frame_seconds);

    // --- Smaller photo -----------------------------------------------------------------
    const PhotoVariant& photo() const { return photo_; }
    PhotoVariant& photo() { return photo_; }
    void start_photo_shrink();
    // "Use smaller": the smaller copy becomes the payload, the original is kept.
    void use_smaller_photo();
    // "Keep original" and "Send the original": the original payload again.
    void keep_original_photo();

    // --- Jobs and events ----------------------------------------------------------------
    const Busy& busy() const { return busy_; }
    // Counts preparations; results of an earlier one are dropped.
    std::uint64_t generation() const { return generation_; }
    bool job_busy() const;
    void on(Prepared event);
    void on(LockDone event);
    void on(PaperDone event);
    void on(PhotoDone event);

    // Home reset: forgets the send, its inputs, codes and photo.
    void reset();

private:
    // A pack in a file is too large for codes and paper: says so and returns true.
    bool refuse_pack_in_file();

    // The open file dialog: its ticket and the screen changes when it opened.
    struct OpenDialog {
        std::uint64_t ticket = 0;
        std::uint64_t screen_changes = 0;
    };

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
    std::shared_ptr<const Bytes> codes_payload_;  // shared with the sender's maker thread
    std::unique_ptr<CodeDisplay> code_display_;
    double content_width_ = 1180 - 48;
    double content_height_ = 760 - 100;
    double pixels_per_point_ = 1.0;
    std::uint64_t generation_ = 0;
    std::uint32_t display_rate_ = 60;
    double frame_time_sum_ = 0.0;
    int frames_measured_ = 0;
    PhotoVariant photo_;
    Busy busy_;
    std::optional<OpenDialog> dialog_;
    std::uint64_t dialog_tickets_ = 0;
};

// A send-time estimate: "~1 s" below 1.5 s, "~{} s" below 90 s, else "~{} min" rounded up.
std::string estimate_text(double seconds);

// The display refresh rate from a mean frame time: rounded, 30..240.
std::uint32_t refresh_rate_from_mean(double mean_frame_seconds);

}  // namespace glint::desktop
