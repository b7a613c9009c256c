#pragma once

#include <cstdint>
#include <expected>
#include <string>

namespace glint {

// The one error type of the core library. Each kind has a fixed display
// text; `detail` fills its placeholder.
class CoreError {
public:
    enum class Kind {
        HostilePath,
        SymlinkEscape,
        HostileFountainParameters,
        BindAddressNotAllowed,
        Fast,
        WrongPin,
        PayloadExceedsCap,
        InvalidPack,
        InvalidFountainPacket,
        HashMismatch,
        UnsupportedPayloadKind,
        KindMismatch,
        Zstd,
        Qr,
        WrongPassword,
        Crypto,
        TextNotUtf8,
        Io,
        Json,
        Cancelled,
        NothingSelected,
        TooManyWrongPins,
    };

    static CoreError hostile_path(std::string text) { return {Kind::HostilePath, std::move(text)}; }
    static CoreError symlink_escape(std::string path) { return {Kind::SymlinkEscape, std::move(path)}; }
    static CoreError hostile_fountain_parameters() { return {Kind::HostileFountainParameters, {}}; }
    static CoreError bind_address_not_allowed(std::string address) {
        return {Kind::BindAddressNotAllowed, std::move(address)};
    }
    static CoreError fast(std::string message) { return {Kind::Fast, std::move(message)}; }
    static CoreError wrong_pin() { return {Kind::WrongPin, {}}; }
    static CoreError payload_exceeds_cap(std::uint64_t length, std::uint64_t limit) {
        CoreError e{Kind::PayloadExceedsCap, {}};
        e.length_ = length;
        e.limit_ = limit;
        return e;
    }
    static CoreError invalid_pack(std::string reason) { return {Kind::InvalidPack, std::move(reason)}; }
    static CoreError invalid_fountain_packet(std::string reason) {
        return {Kind::InvalidFountainPacket, std::move(reason)};
    }
    static CoreError hash_mismatch() { return {Kind::HashMismatch, {}}; }
    static CoreError unsupported_payload_kind() { return {Kind::UnsupportedPayloadKind, {}}; }
    static CoreError kind_mismatch() { return {Kind::KindMismatch, {}}; }
    static CoreError zstd(std::string message) { return {Kind::Zstd, std::move(message)}; }
    static CoreError qr(std::string message) { return {Kind::Qr, std::move(message)}; }
    static CoreError wrong_password() { return {Kind::WrongPassword, {}}; }
    static CoreError crypto(std::string message) { return {Kind::Crypto, std::move(message)}; }
    static CoreError text_not_utf8() { return {Kind::TextNotUtf8, {}}; }
    static CoreError io(std::string message) { return {Kind::Io, std::move(message)}; }
    // An I/O error from an errno value, with the system's message.
    static CoreError io_errno(int error_number);
    static CoreError json(std::string message) { return {Kind::Json, std::move(message)}; }
    // The user stopped the work (left a waiting send).
    static CoreError cancelled() { return {Kind::Cancelled, {}}; }
    // A send started with no file or folder picked.
    static CoreError nothing_selected() { return {Kind::NothingSelected, {}}; }
    // A send ended after too many receivers gave a wrong PIN.
    static CoreError too_many_wrong_pins() { return {Kind::TooManyWrongPins, {}}; }

    Kind kind() const { return kind_; }
    // The placeholder's text (empty for kinds without one).
    const std::string& detail() const { return detail_; }
    std::uint64_t length() const { return length_; }
    std::uint64_t limit() const { return limit_; }

    // The fixed display text with its placeholders filled.
    std::string message() const;

    friend bool operator==(const CoreError&, const CoreError&) = default;

private:
    CoreError(Kind kind, std::string detail) : kind_(kind), detail_(std::move(detail)) {}

    Kind kind_;
    std::string detail_;
    std::uint64_t length_ = 0;
    std::uint64_t limit_ = 0;
};

template <typename T>
using Result = std::expected<T, CoreError>;

inline std::unexpected<CoreError> fail(CoreError error) { return std::unexpected(std::move(error)); }

}  // namespace glint
