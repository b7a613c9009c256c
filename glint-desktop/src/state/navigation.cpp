/*
 * Implements how Navigation moves to Settings and Help and where Back leads from each screen.
 * open_settings and open_help record a return screen before switching. back_step only reads those
 * records and whether a prepared send still exists to choose a BackStep. Every switch goes through
 * change_to, so screen_changes advances.
 */
#include "state/navigation.hpp"

namespace glint::desktop {

namespace {

BackStep show_screen(Screen screen) { return {BackStep::Kind::Show, screen}; }
constexpr BackStep kHomeReset{BackStep::Kind::HomeReset};

}  // namespace

void Navigation::open_settings() {
    drop_done_notice();
    // From any screen but Ready, nothing is remembered, so Back from Settings resets home.
    settings_return_ = screen_ == Screen::Ready ? std::optional<Screen>(Screen::Ready) : std::nullopt;
    change_to(Screen::SettingsPage);
}

void Navigation::open_help() {
    drop_done_notice();
    // Opening Help from Help keeps the earlier return screen instead of pointing Help back at
    // itself.
    if (screen_ != Screen::HelpPage) help_return_ = screen_;
    change_to(Screen::HelpPage);
}

void Navigation::drop_done_notice() {
    if (status_.kind == StatusClass::Done) clear_status();
}

BackStep Navigation::back_step(bool prepared_exists) const {
    switch (screen_) {
        case Screen::Home: return {};
        case Screen::Pick: return kHomeReset;
        case Screen::TextEntry:
        case Screen::Ready: return show_screen(Screen::Pick);
        case Screen::Codes:
        case Screen::WifiWaiting:
        case Screen::WifiSending: return show_screen(Screen::Ready);
        case Screen::Receive:
        case Screen::Received:
        case Screen::Unlock: return kHomeReset;
        case Screen::SettingsPage:
            // Example: Settings opened on Ready, then the prepared send dropped, gives
            // prepared_exists false and so HomeReset.
            return settings_return_ == Screen::Ready && prepared_exists ? show_screen(Screen::Ready) : kHomeReset;
        case Screen::HelpPage:
            if (!help_return_ || *help_return_ == Screen::HelpPage) return kHomeReset;
            if (*help_return_ == Screen::Ready) return prepared_exists ? show_screen(Screen::Ready) : kHomeReset;
            // Back to Receive starts receiving again rather than only showing the screen.
            if (*help_return_ == Screen::Receive) return {BackStep::Kind::ReceiveAgain, Screen::Receive};
            return show_screen(*help_return_);
    }
    // A screen value not handled above gives Nothing.
    return {};
}

}  // namespace glint::desktop
