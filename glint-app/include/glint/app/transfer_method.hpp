#pragma once

#include <cstdint>
#include <string_view>

namespace glint::app {

// How a transfer travelled: codes on a screen, Wi-Fi, or a printed page.
enum class TransferMethod : std::uint8_t { Codes, WiFi, Paper };

// The word recent.json keeps for the method: "light", "fast" or "paper".
constexpr std::string_view method_word(TransferMethod method) {
    switch (method) {
        case TransferMethod::Codes: return "light";
        case TransferMethod::WiFi: return "fast";
        case TransferMethod::Paper: return "paper";
    }
    return "light";
}

// The method a stored word names. A word the program never writes reads as
// codes, which is how the list has always shown such an item.
constexpr TransferMethod method_of_word(std::string_view word) {
    if (word == "fast") return TransferMethod::WiFi;
    if (word == "paper") return TransferMethod::Paper;
    return TransferMethod::Codes;
}

}  // namespace glint::app
