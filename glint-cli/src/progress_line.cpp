/*
 * Throttles and draws one progress line on standard error. Every method takes the same mutex. show
 * updates the time and text of the last draw. due reads that time so callers can skip formatting.
 * finish ends a line drawn in place.
 */
#include "progress_line.hpp"

#include <string>

#include <fmt/format.h>

#include "output_mode.hpp"

namespace glint::cli {
namespace {

// A terminal redraws every 250 ms; a file or pipe gets a new line every 2000 ms.
std::chrono::milliseconds interval(bool in_place) {
    return in_place ? std::chrono::milliseconds(250) : std::chrono::milliseconds(2000);
}

}  // namespace

ProgressLine::ProgressLine() : enabled_(!output_mode().quiet), in_place_(is_terminal(stderr)) {}

bool ProgressLine::due() const {
    std::lock_guard lock(mutex_);
    // Before the first show, any_ is false, so the first call is always due when enabled.
    return enabled_ && (!any_ || std::chrono::steady_clock::now() - last_ >= interval(in_place_));
}

void ProgressLine::show(std::string_view text, bool force) {
    std::lock_guard lock(mutex_);
    if (!enabled_) return;
    const auto now = std::chrono::steady_clock::now();
    // Even a forced show still records its time, so the next unforced one waits a full interval.
    if (!force && any_ && now - last_ < interval(in_place_)) return;
    // The final state, already shown, is not repeated.
    if (force && any_ && text == last_text_) return;
    last_text_ = text;
    last_ = now;
    any_ = true;
    if (in_place_) {
        // Spaces cover what a longer line before it left at the end.
        const std::size_t cover = width_ > text.size() ? width_ - text.size() : 0;
        fmt::print(stderr, "\r{}{}", text, std::string(cover, ' '));
        width_ = text.size();
        shown_ = true;
    } else {
        fmt::print(stderr, "{}\n", text);
    }
    std::fflush(stderr);
}

void ProgressLine::finish() {
    std::lock_guard lock(mutex_);
    // A newline is written only if something was drawn in place, so a log output gets no blank
    // line.
    if (shown_) fmt::print(stderr, "\n");
    shown_ = false;
    width_ = 0;
}

}  // namespace glint::cli
