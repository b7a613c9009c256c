#pragma once

#include <cstdint>
#include <string>

#include "glint/base/core_error.hpp"

namespace glint::desktop {

// The kind of notice a status is. The operation that sets a status knows
// what happened and says so; the box's colour and the repaint rate follow
// the kind, never the words, so a reworded notice behaves the same.
enum class StatusClass : std::uint8_t { Error, Busy, Done, Attention };

// The status line: a kind and the sentence shown. An empty text hides it.
struct Status {
    StatusClass kind = StatusClass::Attention;
    std::string text;

    static Status error(std::string text) { return {StatusClass::Error, std::move(text)}; }
    static Status busy(std::string text) { return {StatusClass::Busy, std::move(text)}; }
    static Status done(std::string text) { return {StatusClass::Done, std::move(text)}; }
    static Status attention(std::string text) { return {StatusClass::Attention, std::move(text)}; }

    bool empty() const { return text.empty(); }
    friend bool operator==(const Status&, const Status&) = default;
};

// The kind of notice a failed operation of the core calls for: a send the
// user cancelled is not a failure.
StatusClass status_class(const CoreError& error);

// A core error as the window says it: the words both front ends use, with
// the first letter upper-cased.
std::string error_text(const CoreError& error);

struct Rgba {
    std::uint8_t r, g, b, a = 255;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};

struct StatusColours {
    Rgba fill;
    Rgba outline;
};

StatusColours status_colours(StatusClass status);

}  // namespace glint::desktop
