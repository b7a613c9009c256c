/*
 * Builds error values and sorts them into coarse categories. Each error kind, each Wi-Fi reason
 * and each system errno maps to one ErrorCategory. message() turns a kind plus its stored detail,
 * length or limit into the text shown. fast() and io_errno() take their category from the reason
 * or the errno rather than from the kind.
 */
#include "glint/base/core_error.hpp"

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace glint {
namespace {

// Network errnos become UnreachablePeer, so a refused, reset or timed-out connection reads as a
// lost peer. Every other errno falls to FileSystem through the default, socket errors not listed
// here included.
ErrorCategory category_of_errno(int error_number) {
    switch (error_number) {
        case ECONNREFUSED:
        case ECONNRESET:
        case ECONNABORTED:
        case EHOSTUNREACH:
        case ENETUNREACH:
        case ENETDOWN:
        case ETIMEDOUT:
        case EPIPE: return ErrorCategory::UnreachablePeer;
        default: return ErrorCategory::FileSystem;
    }
}

ErrorCategory category_of_wifi_reason(WifiReason reason) {
    switch (reason) {
        case WifiReason::Protocol:
        case WifiReason::InvalidTicket:
        case WifiReason::PinNotFourDigits:
        case WifiReason::DataDamaged: return ErrorCategory::DamagedInput;
        case WifiReason::AuthFailed: return ErrorCategory::WrongSecret;
        case WifiReason::Declined:
        case WifiReason::Busy: return ErrorCategory::Refused;
        case WifiReason::Incomplete:
        case WifiReason::SenderStopped: return ErrorCategory::UnreachablePeer;
        case WifiReason::OlderPeer:
        case WifiReason::Unavailable: return ErrorCategory::Unsupported;
    }
    // Reached only for a value outside the enumerators, such as one made by a cast; it then counts
    // as damaged input.
    return ErrorCategory::DamagedInput;
}

}  // namespace

// Every kind is listed with no default, so a compiler's switch warnings can flag a kind added
// later. fast() passes its own category from the Wi-Fi reason instead of using this one.
ErrorCategory CoreError::category_of(Kind kind) {
    switch (kind) {
        case Kind::HostileFountainParameters:
        case Kind::Fast:
        case Kind::InvalidPack:
        case Kind::InvalidFountainPacket:
        case Kind::HashMismatch:
        case Kind::Zstd:
        case Kind::TextNotUtf8:
        case Kind::Json: return ErrorCategory::DamagedInput;
        case Kind::HostilePath:
        case Kind::SymlinkEscape:
        case Kind::BindAddressNotAllowed:
        case Kind::PayloadExceedsCap:
        case Kind::Qr:
        case Kind::NothingSelected:
        case Kind::WouldOverwrite:
        case Kind::Crypto: return ErrorCategory::Refused;
        case Kind::WrongPin:
        case Kind::WrongPassword:
        case Kind::TooManyWrongPins: return ErrorCategory::WrongSecret;
        case Kind::KindMismatch:
        case Kind::Io: return ErrorCategory::FileSystem;
        case Kind::UnsupportedPayloadKind: return ErrorCategory::Unsupported;
        case Kind::Cancelled: return ErrorCategory::Cancelled;
        case Kind::OutOfMemory: return ErrorCategory::OutOfMemory;
        case Kind::Media: return ErrorCategory::DamagedInput;
    }
    // Reached only for a kind outside the enumerators; it is then treated as refused.
    return ErrorCategory::Refused;
}

CoreError CoreError::fast(WifiReason reason, std::string message) {
    CoreError e{Kind::Fast, std::move(message), category_of_wifi_reason(reason)};
    e.wifi_reason_ = reason;
    return e;
}

CoreError CoreError::io_errno(int error_number) {
    // ENOMEM becomes an OutOfMemory error, so it is reported under that category and not as a
    // file-system failure with strerror text.
    if (error_number == ENOMEM) return out_of_memory();
    CoreError error{Kind::Io, std::strerror(error_number), category_of_errno(error_number)};
    // The raw errno is stored alongside its strerror text, which message() shows after "io: ".
    error.system_error_ = error_number;
    return error;
}

std::string CoreError::message() const {
    switch (kind_) {
        case Kind::HostilePath: return fmt::format("hostile path: {}", detail_);
        case Kind::SymlinkEscape: return fmt::format("symlink escape at {}", detail_);
        case Kind::HostileFountainParameters: return "hostile fountain parameters (totalLen vs k×blockLen)";
        case Kind::BindAddressNotAllowed: return fmt::format("bind address not allowed: {}", detail_);
        case Kind::Fast: return fmt::format("fast: {}", detail_);
        case Kind::WrongPin: return "wrong PIN";
        // Built from the stored length and limit: a length of 70 and a limit of 64 give "payload
        // exceeds cap (70 > 64 bytes)".
        case Kind::PayloadExceedsCap: return fmt::format("payload exceeds cap ({} > {} bytes)", length_, limit_);
        case Kind::InvalidPack: return fmt::format("invalid pack: {}", detail_);
        case Kind::InvalidFountainPacket: return fmt::format("invalid fountain packet: {}", detail_);
        case Kind::HashMismatch: return "hash mismatch";
        case Kind::UnsupportedPayloadKind: return "unsupported payload kind";
        case Kind::KindMismatch: return "kind mismatch for path";
        case Kind::Zstd: return fmt::format("zstd: {}", detail_);
        case Kind::Qr: return fmt::format("qr: {}", detail_);
        case Kind::WrongPassword: return "wrong password";
        case Kind::Crypto: return detail_;
        case Kind::TextNotUtf8: return "text payload is not valid UTF-8";
        case Kind::Io: return fmt::format("io: {}", detail_);
        case Kind::Json: return fmt::format("json: {}", detail_);
        case Kind::Cancelled: return "Cancelled.";
        case Kind::NothingSelected: return "Nothing selected.";
        case Kind::TooManyWrongPins: return "too many wrong PIN attempts; start the send again";
        case Kind::WouldOverwrite: return fmt::format("hostile path: refusing to overwrite {}", detail_);
        // Uses the most specific text it has. A nonzero length comes first: 4096 gives "not enough
        // memory for 4096 bytes". Next comes the detail as a prefix, and last the bare phrase.
        case Kind::OutOfMemory:
            if (length_ != 0) return fmt::format("not enough memory for {} bytes", length_);
            if (!detail_.empty()) return fmt::format("{}: out of memory", detail_);
            return "out of memory";
        case Kind::Media: return detail_;
    }
    // Reached only for a kind outside the enumerators.
    return "unknown error";
}

}  // namespace glint
