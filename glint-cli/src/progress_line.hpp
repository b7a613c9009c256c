#pragma once

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

namespace glint::cli {

// A progress line on standard error. On a terminal it is redrawn in place
// at most four times a second; into a file or pipe a plain new line is
// written at most every two seconds. Nothing with --quiet. Safe to use from
// several threads.
class ProgressLine {
public:
    ProgressLine();

    // Shows `text` unless the last one was shown too recently (`force`
    // shows it anyway: the final state).
    void show(std::string_view text, bool force = false);
    // Ends the line that is redrawn in place, before other output.
    void finish();
    // True when show() would draw now: lets callers skip building the text.
    bool due() const;

private:
    mutable std::mutex mutex_;
    std::chrono::steady_clock::time_point last_{};
    bool enabled_;
    bool in_place_;
    bool shown_ = false;
    bool any_ = false;
    std::size_t width_ = 0;  // of the line drawn in place
    std::string last_text_;
};

}  // namespace glint::cli
