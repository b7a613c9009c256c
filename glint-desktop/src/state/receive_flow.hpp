#pragma once

#include <optional>
#include <string>

#include "glint/base/bytes.hpp"
#include "state/job_event.hpp"
#include "state/job_runner.hpp"
#include "state/jobs.hpp"
#include "state/navigation.hpp"
#include "state/recent_item.hpp"
#include "state/recent_state.hpp"
#include "state/texture_names.hpp"

namespace glint::desktop {

// A received protected payload waiting for its password.
struct PendingProtected {
    Bytes envelope;
    std::string method;
};

// A receive from the camera to the received item: Receive, Unlock, Received.
class ReceiveFlow {
public:
    ReceiveFlow(Navigation& navigation, TextureNames& textures, JobRunner& jobs, RecentState& recent);

    // --- Receive ------------------------------------------------------------------------
    // Resets the receive and shows Receive.
    void start();
    // Stops the camera and drops its image.
    void stop();
    bool receiving() const { return receiving_; }
    // A complete payload (receiving has stopped): a protected one waits on
    // Unlock, a pack is listed under Recent and shown on Received.
    void take(Bytes payload, std::string method);
    // A Wi-Fi receive failed: back to the camera page with the reason.
    void show_wifi_failure(std::string text);

    // --- Unlock -------------------------------------------------------------------------
    const std::optional<PendingProtected>& pending_protected() const { return pending_protected_; }
    const std::string& unlock_password() const { return unlock_password_; }
    void set_unlock_password(std::string password) { unlock_password_ = std::move(password); }
    // Why the last unlock failed; shown on the Unlock page.
    const std::string& unlock_message() const { return unlock_message_; }
    // Opens the pending item with the typed password.
    void start_unlock();
    bool unlock_busy() const { return unlock_busy_; }
    void on(UnlockDone event);

    // --- Received (the view is kept by the recent state) -------------------------------
    const std::optional<ReceivedView>& received_view() const { return recent_.received_view(); }

    // Home reset: forgets the pending item and the received view.
    void reset();

private:
    void complete(Bytes payload, const std::string& method, bool protected_item);

    Navigation& navigation_;
    TextureNames& textures_;
    JobRunner& jobs_;
    RecentState& recent_;

    bool receiving_ = false;
    std::optional<PendingProtected> pending_protected_;
    std::string unlock_password_;
    std::string unlock_message_;
    bool unlock_busy_ = false;
};

}  // namespace glint::desktop
