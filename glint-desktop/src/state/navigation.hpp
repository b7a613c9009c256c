#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "state/screen.hpp"
#include "state/status_line.hpp"

namespace glint::desktop {

// What the top bar's Back does from the current screen, after the flows have
// left it.
struct BackStep {
    enum class Kind : std::uint8_t {
        Nothing,  // already home
        HomeReset,  // go_home: forget the send, the receive and the transfer
        Show,  // show `screen`
        ReceiveAgain,  // start receiving again
    };
    Kind kind = Kind::Nothing;
    Screen screen = Screen::Home;
    friend bool operator==(const BackStep&, const BackStep&) = default;
};

// The page shown, the pages Settings and Help return to, and the status line.
class Navigation {
public:
    Screen screen() const { return screen_; }
    void show(Screen screen) { change_to(screen); }
    // Counts the changes of screen, so that work started on one screen can
    // tell whether the user left it since, even if they came back.
    std::uint64_t screen_changes() const { return screen_changes_; }

    // The status line; an empty text means none. Each notice replaces the last.
    const Status& status() const { return status_; }
    void set_status(Status status) { status_ = std::move(status); }
    void clear_status() { status_ = {}; }

    // Shows Settings, remembering Ready (and only Ready) to return to. Both
    // Settings and Help drop a notice that something was done.
    void open_settings();
    // Shows Help, remembering the screen it was opened on unless already there.
    void open_help();
    std::optional<Screen> help_return() const { return help_return_; }
    std::optional<Screen> settings_return() const { return settings_return_; }

    // Where Back leads from the current screen; Ready only while a prepared
    // send still exists.
    BackStep back_step(bool prepared_exists) const;

private:
    // A notice that something is done ("Recent cleared.") belongs to the page
    // it was given on; Help and Settings do not carry it along.
    void drop_done_notice();
    void change_to(Screen screen) {
        if (screen != screen_) ++screen_changes_;
        screen_ = screen;
    }

    Screen screen_ = Screen::Home;
    std::uint64_t screen_changes_ = 0;
    std::optional<Screen> help_return_;
    std::optional<Screen> settings_return_;  // only Ready is remembered
    Status status_;
};

}  // namespace glint::desktop
