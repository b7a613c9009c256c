/*
 * Maps a core error to the exit status a script sees, and wraps it with a message in a Failure.
 * exit_status_of checks disk space, then an existing output, then ticket and PIN mistakes, and
 * only then the error's category.
 */
#include "failure.hpp"

#include <cerrno>

#include "plain_words.hpp"

namespace glint::cli {

int exit_status_of(const CoreError& error) {
    const int system_error = error.system_error();
    // Space is checked first, so a full disk outranks every other reading.
    if (system_error == ENOSPC || system_error == EDQUOT) return kExitNoSpace;
    if (system_error == EEXIST || error.kind() == CoreError::Kind::WouldOverwrite) return kExitOutputExists;
    // A ticket or a PIN on the command line is an argument the user typed.
    if (error.kind() == CoreError::Kind::Fast &&
        (error.wifi_reason() == WifiReason::InvalidTicket || error.wifi_reason() == WifiReason::PinNotFourDigits))
        return kExitUsage;
    // Every other category falls back to kExitFailed.
    switch (error.category()) {
        case ErrorCategory::WrongSecret: return kExitWrongSecret;
        case ErrorCategory::DamagedInput: return kExitDamaged;
        case ErrorCategory::UnreachablePeer: return kExitPeerGone;
        default: return kExitFailed;
    }
}

Failure failure_of(const CoreError& error) { return {plain_words(error), exit_status_of(error)}; }

Failure input_failure(std::string message, const CoreError& error) {
    int status = exit_status_of(error);
    // Only the generic status is refined: EEXIST stays 4 and damage stays 6.
    if (status == kExitFailed && error.category() == ErrorCategory::FileSystem) status = kExitInputUnreadable;
    return {std::move(message), status};
}

}  // namespace glint::cli
