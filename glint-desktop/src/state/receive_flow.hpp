#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "glint/base/bytes.hpp"
#include "glint/base/spool_file.hpp"
#include "glint/media/camera_feed.hpp"
#include "glint/media/finder_thread.hpp"
#include "state/job_event.hpp"
#include "state/job_runner.hpp"
#include "state/jobs.hpp"
#include "state/navigation.hpp"
#include "state/receive_devices.hpp"
#include "state/receive_stats.hpp"
#include "state/recent_item.hpp"
#include "state/recent_state.hpp"
#include "state/texture_names.hpp"

namespace glint::desktop {

inline constexpr const char* kNoCameraText = "No camera. Point another device at codes, or use this Wi-Fi.";
inline constexpr const char* kCameraLostText =
    "The camera stopped. Connect it again to go on; nothing received is lost.";
// How often a camera that is missing or went away is opened again while the
// Receive page is open.
inline constexpr std::chrono::milliseconds kCameraRetryInterval{1000};
inline constexpr const char* kForeignCodeText = "Saw a code that is not a Glintpost packet.";

// A received protected payload waiting for its password.
struct PendingProtected {
    std::shared_ptr<const Bytes> envelope;  // shared read-only with the unlock job
    app::TransferMethod method = app::TransferMethod::Codes;
};

// The receiver's figures as the Receive screen shows them.
struct ReceiveFigures {
    std::uint64_t accepted = 0;
    std::uint64_t distinct = 0;
    std::uint64_t damaged = 0;
    std::uint64_t rejected = 0;  // refused packets and foreign codes
    std::uint64_t k = 0;  // 0 without a header
    double progress = 0.0;
    bool header_known = false;
};

// The newest camera picture, waiting to be uploaded as the "cam" image: its
// grey pixels, drawn as (g, g, g, 255).
struct CameraPreview {
    int width = 0;
    int height = 0;
    Bytes grey;
};

// What one update of the receive brought for the other flows.
struct ReceivePoll {
    std::vector<std::string> tickets;  // Wi-Fi tickets read, each once per receive
    std::optional<Bytes> payload;  // the complete payload
};

// A receive from the camera to the received item: Receive, Unlock, Received.
class ReceiveFlow {
public:
    ReceiveFlow(Navigation& navigation, TextureNames& textures, JobRunner& jobs, RecentState& recent);

    // --- Receive ------------------------------------------------------------------------
    // Resets the receive, starts the camera and the code finder, shows Receive.
    // A codes transfer left part way is picked up where it stopped: the
    // finder that holds its pieces is taken up again, and the status says so.
    void start();
    // Stops the camera (its thread ends after its current frame, releasing
    // the camera) and drops the camera image. A finder that holds part of a
    // transfer is set aside idle, with its figures, for the next start();
    // any other ends after its current frame.
    void stop();
    // Whether part of a codes transfer is set aside for the next start().
    bool holds_partial_transfer() const { return paused_ != nullptr; }
    bool receiving() const { return receiving_; }
    // One update while receiving: takes the newest camera frame, hands it to
    // the finder, applies the finder's reports, keeps the statistics.
    ReceivePoll poll();
    // A complete payload (receiving has stopped): a protected one waits on
    // Unlock, a pack is read off the window thread, then listed and shown.
    void take(Bytes payload, app::TransferMethod method);
    // A complete pack in its spool file (a Wi-Fi receive): it stays there
    // while it is listed and its copy is kept.
    void take_file(std::shared_ptr<const SpoolFile> pack_file, app::TransferMethod method);
    // A Wi-Fi receive failed: back to the camera page with the reason.
    void show_wifi_failure(std::string text);

    const ReceiveFigures& figures() const { return figures_; }
    const ReceiveStats& stats() const { return stats_; }
    // Whether a camera frame has arrived since the receive started.
    bool has_camera_frame() const { return camera_frame_seen_; }
    int camera_width() const { return camera_width_; }
    int camera_height() const { return camera_height_; }
    // The preview to upload as "cam", once per new frame.
    std::optional<CameraPreview> take_preview();
    // Hands an uploaded preview back, so its buffer serves a later frame.
    void preview_shown(CameraPreview shown);

    // --- Unlock -------------------------------------------------------------------------
    const std::optional<PendingProtected>& pending_protected() const { return pending_protected_; }
    const std::string& unlock_password() const { return unlock_password_; }
    void set_unlock_password(std::string password) { unlock_password_ = std::move(password); }
    bool unlock_shown() const { return unlock_shown_; }
    void set_unlock_shown(bool shown) { unlock_shown_ = shown; }
    // Why the last unlock failed; shown on the Unlock page.
    const std::string& unlock_message() const { return unlock_message_; }
    // Opens the pending item with the typed password ("Enter the password." when
    // empty) on a job: key derivation and opening stay off the window thread.
    void start_unlock();
    // While a try runs; Unlock reads "Unlocking…" and is disabled.
    bool unlock_busy() const { return unlock_busy_; }
    // The result of a try; one of an earlier try or a dropped item is ignored.
    void on(UnlockDone event);

    // --- Received (the view is kept by the recent state) -------------------------------
    const std::optional<ReceivedView>& received_view() const { return recent_.received_view(); }

    // Home reset: forgets the pending item and the received view.
    void reset();

private:
    // Reads the pack's manifest, shows Received and records the item.
    void open_received(Bytes payload, app::TransferMethod method, bool protected_item);
    // Shows Received with what the manifest tells and records the item.
    void list_received(const Outcome<PackSummary>& summary, RecentRecord record);
    // Takes the report's payload, if any.
    void apply(media::FinderReport& report, ReceivePoll& out);
    // Takes the newest camera frame to the finder, or notices that the
    // camera went away, or opens it again when it is time to try.
    void poll_camera();
    // The camera is gone: says so and waits for the next try.
    void lose_camera();

    Navigation& navigation_;
    TextureNames& textures_;
    JobRunner& jobs_;
    RecentState& recent_;

    bool receiving_ = false;
    std::unique_ptr<media::FrameFeed> camera_;
    std::unique_ptr<media::FinderThread> finder_;
    // The finder of a transfer left part way, and its figures.
    struct Paused {
        std::unique_ptr<media::FinderThread> finder;
        ReceiveFigures figures;
    };
    std::unique_ptr<Paused> paused_;
    // Until when the notice of a transfer picked up again stays, even as
    // packets arrive (which otherwise clear the status line).
    std::optional<ReceiveClock::time_point> resumed_notice_until_;
    ReceiveFigures figures_;
    std::uint64_t foreign_ = 0;
    std::uint64_t last_bytes_ = 0;  // the receiver's byte count in the last report
    ReceiveStats stats_;
    std::set<std::string> tickets_seen_;
    bool camera_frame_seen_ = false;
    bool camera_seen_since_start_ = false;
    ReceiveClock::time_point camera_retry_at_{};
    int camera_width_ = 0;
    int camera_height_ = 0;
    std::optional<CameraPreview> preview_;

    std::optional<PendingProtected> pending_protected_;
    std::string unlock_password_;
    bool unlock_shown_ = false;
    std::string unlock_message_;
    bool unlock_busy_ = false;
    std::uint64_t unlock_try_ = 0;  // numbers the tries, so a late result is known
};

}  // namespace glint::desktop
