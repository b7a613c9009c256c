#pragma once

#include <array>
#include <string>
#include <string_view>

#include "glint/base/core_error.hpp"

namespace glint::cli {

// The exit statuses of every command: a script tells the kinds of failure
// apart by them (the manual page and `glint --help` list them from
// kExitStatuses).
inline constexpr int kExitDone = 0;
inline constexpr int kExitFailed = 1;  // any failure not listed below
inline constexpr int kExitUsage = 2;  // the arguments cannot be used
inline constexpr int kExitInputUnreadable = 3;  // an input is missing or cannot be read
inline constexpr int kExitOutputExists = 4;  // the output already exists and is never replaced
inline constexpr int kExitWrongSecret = 5;  // a wrong password or PIN
inline constexpr int kExitDamaged = 6;  // the input is damaged or is not what it claims to be
inline constexpr int kExitIncomplete = 7;  // the codes read do not make the whole payload
inline constexpr int kExitPeerGone = 8;  // the other device cannot be reached or went away
inline constexpr int kExitNoSpace = 9;  // no space left to write the output

struct ExitStatusMeaning {
    int status;
    std::string_view meaning;
};
inline constexpr std::array<ExitStatusMeaning, 10> kExitStatuses = {{
    {kExitDone, "done"},
    {kExitFailed, "failed (any failure not listed here)"},
    {kExitUsage, "wrong usage: an unknown command or option, a missing argument"},
    {kExitInputUnreadable, "an input is missing or cannot be read"},
    {kExitOutputExists, "the output already exists (it is never replaced)"},
    {kExitWrongSecret, "wrong password or PIN"},
    {kExitDamaged, "the input is damaged, or is not what it claims to be"},
    {kExitIncomplete, "incomplete decode: the codes read do not make the whole payload"},
    {kExitPeerGone, "the other device cannot be reached, or went away"},
    {kExitNoSpace, "no space left on the device"},
}};

// The status that tells a script what kind of failure the core's error is.
int exit_status_of(const CoreError& error);

// A failed step of a command: the words the user reads and the exit
// status it ends the command with. Plain text fails with kExitFailed.
struct Failure {
    std::string message;
    int status = kExitFailed;

    Failure(std::string text, int exit_status = kExitFailed) : message(std::move(text)), status(exit_status) {}
    Failure(const char* text) : message(text) {}
};

// The core's error in plain words, with its exit status.
Failure failure_of(const CoreError& error);

// An input that could not be opened or read: a file-system error gives
// kExitInputUnreadable; damage and the rest keep their own status.
Failure input_failure(std::string message, const CoreError& error);

}  // namespace glint::cli
