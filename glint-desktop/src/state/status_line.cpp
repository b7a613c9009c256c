#include "state/status_line.hpp"

#include <array>
#include <string>

namespace glint::desktop {

namespace {

constexpr std::array<std::string_view, 13> kErrorWords = {
    "fail",      "could not", "error",     "nothing",     "too long",  "exceed",   "turned off",
    "no camera", "no local",  "no nearby", "save failed", "password:", "not valid"};
constexpr std::array<std::string_view, 4> kBusyWords = {"preparing", "waiting", "locking", "making the page"};
constexpr std::array<std::string_view, 4> kDoneWords = {"saved", "sent", "copied", "unlocked"};

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

template <std::size_t N>
bool contains_any(std::string_view text, const std::array<std::string_view, N>& words) {
    for (std::string_view word : words) {
        if (text.find(word) != std::string_view::npos) return true;
    }
    return false;
}

}  // namespace

StatusClass status_class(std::string_view text) {
    const std::string lower = ascii_lower(text);
    if (lower.starts_with("qr:")) return StatusClass::Error;
    if (contains_any(lower, kErrorWords)) return StatusClass::Error;
    if (contains_any(lower, kBusyWords)) return StatusClass::Busy;
    if (contains_any(lower, kDoneWords)) return StatusClass::Done;
    return StatusClass::Attention;
}

StatusColours status_colours(StatusClass status) {
    switch (status) {
        case StatusClass::Error: return {{62, 24, 28}, {240, 113, 113, 115}};
        case StatusClass::Busy: return {{20, 32, 52}, {200, 245, 66, 115}};
        case StatusClass::Done: return {{18, 48, 34}, {94, 224, 160, 115}};
        case StatusClass::Attention: break;
    }
    return {{58, 42, 16}, {245, 185, 66, 115}};
}

}  // namespace glint::desktop
