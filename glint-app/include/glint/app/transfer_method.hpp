#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "glint/base/choice_word.hpp"

namespace glint::app {

// How a transfer travelled: codes on a screen, Wi-Fi, or a printed page.
enum class TransferMethod : std::uint8_t { Codes, WiFi, Paper };

// The words recent.json keeps for the method.
inline constexpr std::array<ChoiceWord<TransferMethod>, 3> kTransferMethodWords = {{
    {TransferMethod::Codes, "light"},
    {TransferMethod::WiFi, "fast"},
    {TransferMethod::Paper, "paper"},
}};

constexpr std::string_view method_word(TransferMethod method) { return word_of(kTransferMethodWords, method); }

// The method a stored word names; a word the program never writes reads as codes.
constexpr TransferMethod method_of_word(std::string_view word) {
    return choice_of(kTransferMethodWords, word, TransferMethod::Codes);
}

}  // namespace glint::app
