#include "glint/base/core_error.hpp"

#include <cstring>

#include <fmt/format.h>

namespace glint {

CoreError CoreError::io_errno(int error_number) { return io(std::strerror(error_number)); }

std::string CoreError::message() const {
    switch (kind_) {
        case Kind::HostilePath: return fmt::format("hostile path: {}", detail_);
        case Kind::SymlinkEscape: return fmt::format("symlink escape at {}", detail_);
        case Kind::HostileFountainParameters: return "hostile fountain parameters (totalLen vs k×blockLen)";
        case Kind::BindAddressNotAllowed: return fmt::format("bind address not allowed: {}", detail_);
        case Kind::Fast: return fmt::format("fast: {}", detail_);
        case Kind::WrongPin: return "wrong PIN";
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
    }
    return "unknown error";
}

}  // namespace glint
