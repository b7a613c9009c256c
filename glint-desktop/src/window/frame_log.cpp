/*
 * Keeps one process-wide record, created on first use, that the frame hooks fill in. When the
 * environment variable names a file, each presented or dropped frame becomes a line of text in it.
 * The per-frame notes reset after each written line, so a frame that notes nothing writes -1, 0
 * and "-".
 */
#include "window/frame_log.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace glint::desktop::frame_log {

namespace {

using Clock = std::chrono::steady_clock;

struct Log {
    std::FILE* file = nullptr;
    Clock::time_point start = Clock::now();
    Clock::time_point begun;
    double build_ms = 0;
    // Signed so that -1 can mean no code frame, while the noted index is an unsigned 64-bit value.
    long long code_frame = -1;
    std::uint32_t repeat = 0;
    double change_ms = -1;
};

Log& log() {
    static Log state = [] {
        Log made;
        // Only a set, non-empty value opens the file, truncating any earlier log. A failed open
        // leaves file null, and logging stays off.
        if (const char* path = std::getenv("GLINTPOST_FRAME_LOG"); path && *path) made.file = std::fopen(path, "w");
        return made;
    }();
    return state;
}

double ms_between(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

}  // namespace

bool enabled() { return log().file != nullptr; }

void note_code_frame(std::uint64_t index, std::uint32_t repeat) {
    Log& l = log();
    l.code_frame = static_cast<long long>(index);
    l.repeat = repeat;
}

void note_frame_change(double milliseconds) { log().change_ms = milliseconds; }

void frame_begun() {
    if (enabled()) log().begun = Clock::now();
}

void frame_built() {
    Log& l = log();
    if (l.file) l.build_ms = ms_between(l.begun, Clock::now());
}

void frame_presented() {
    Log& l = log();
    if (!l.file) return;
    // Times are measured from the first call to log(), not from process start.
    const double at = ms_between(l.start, Clock::now());
    if (l.change_ms >= 0) {
        std::fprintf(l.file, "%.3f %.3f %lld %u %.3f\n", at, l.build_ms, l.code_frame, l.repeat, l.change_ms);
    } else {
        std::fprintf(l.file, "%.3f %.3f %lld %u -\n", at, l.build_ms, l.code_frame, l.repeat);
    }
    l.change_ms = -1;
    l.code_frame = -1;  // noted again by each frame that draws codes
    l.repeat = 0;
}

void frame_dropped() {
    Log& l = log();
    if (!l.file) return;
    std::fprintf(l.file, "%.3f %.3f %lld %u dropped\n", ms_between(l.start, Clock::now()), l.build_ms, l.code_frame,
                 l.repeat);
    l.code_frame = -1;
    l.repeat = 0;
}

}  // namespace glint::desktop::frame_log
