#pragma once

#include <cstdint>
#include <string_view>

namespace glint::desktop {

// The page shown in the central panel.
enum class Screen : std::uint8_t {
    Home = 0,
    Pick = 1,
    TextEntry = 2,
    Ready = 3,
    Codes = 4,
    WifiWaiting = 5,
    WifiSending = 6,
    Receive = 7,
    Received = 8,
    SettingsPage = 9,
    HelpPage = 10,
    Unlock = 11,
};

// A short heading naming the page.
std::string_view screen_title(Screen screen);

// Whether files dropped on the window start a send on this page.
bool screen_accepts_dropped_files(Screen screen);

}  // namespace glint::desktop
