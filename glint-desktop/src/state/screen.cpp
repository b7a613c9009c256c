/*
 * Maps each screen to its header title and tells which screens take files dropped onto the window.
 * Both are plain lookups with no state.
 */
#include "state/screen.hpp"

namespace glint::desktop {

std::string_view screen_title(Screen screen) {
    switch (screen) {
        case Screen::Home: return "Move files between devices.";
        case Screen::Pick: return "What do you want to send?";
        case Screen::TextEntry: return "Paste";
        case Screen::Ready: return "Ready to send";
        case Screen::Codes: return "Codes";
        case Screen::WifiWaiting: return "Waiting for the other device";
        case Screen::WifiSending: return "Sending on this Wi-Fi";
        case Screen::Receive: return "Receive";
        case Screen::Received: return "Received";
        case Screen::SettingsPage: return "Settings";
        case Screen::HelpPage: return "Help";
        case Screen::Unlock: return "Unlock";
    }
    // Only a value outside the enum reaches this empty title.
    return "";
}

bool screen_accepts_dropped_files(Screen screen) {
    // Only Home, Pick, Ready and Received accept dropped files.
    return screen == Screen::Home || screen == Screen::Pick || screen == Screen::Ready || screen == Screen::Received;
}

}  // namespace glint::desktop
