#pragma once

#include <cstdint>
#include <expected>
#include <string>

namespace glint {

// What a caller does about an error, whatever its kind.
enum class ErrorCategory : std::uint8_t {
    DamagedInput,  // the bytes read are not what they claim to be: try another copy
    Refused,  // a rule of this program or the other side said no
    WrongSecret,  // the PIN or password does not match
    UnreachablePeer,  // the other device does not answer or went away
    Cancelled,  // the user stopped the work
    OutOfMemory,  // the work needs more memory than there is
    FileSystem,  // reading or writing a file or folder failed
    Unsupported,  // made by another version, or needs what this system lacks
};

// Why a Wi-Fi exchange failed, where a caller tells these apart.
enum class WifiReason : std::uint8_t {
    Protocol,  // a message that breaks the transfer's rules
    InvalidTicket,  // the ticket's text cannot be used to connect
    PinNotFourDigits,  // a typed PIN that is not 4 digits
    AuthFailed,  // a message does not open with the session key: the PINs differ
    Declined,  // the receiver said no to the offer
    DataDamaged,  // everything arrived but its hash differs
    Incomplete,  // the connection ended before everything arrived
    OlderPeer,  // the other device speaks an older protocol
    Unavailable,  // this system cannot run the exchange
    Busy,  // the sender is sending to another receiver just now
    SenderStopped,  // the sender went away after part of the payload arrived
};

// The one error type of the core library. Each kind has a fixed display
// text; `detail` fills its placeholder. `category` says what a caller does
// about it; user words are chosen from kind and category, never from the
// detail text.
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
        WouldOverwrite,
        OutOfMemory,
        Media,
    };

    static CoreError hostile_path(std::string text) { return {Kind::HostilePath, std::move(text)}; }
    static CoreError symlink_escape(std::string path) { return {Kind::SymlinkEscape, std::move(path)}; }
    static CoreError hostile_fountain_parameters() { return {Kind::HostileFountainParameters, {}}; }
    static CoreError bind_address_not_allowed(std::string address) {
        return {Kind::BindAddressNotAllowed, std::move(address)};
    }
    // A Wi-Fi exchange that broke its rules; the other reasons name themselves.
    static CoreError fast(std::string message) { return fast(WifiReason::Protocol, std::move(message)); }
    static CoreError fast(WifiReason reason, std::string message);
    // The sender went away with `done` of `total` bytes received (kind Fast).
    static CoreError sender_stopped(std::uint64_t done, std::uint64_t total) {
        CoreError e = fast(WifiReason::SenderStopped, "sender stopped");
        e.length_ = done;
        e.limit_ = total;
        return e;
    }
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
    // A failure of the password lock; its message is shown as it is.
    static CoreError crypto(std::string message, ErrorCategory category) {
        return {Kind::Crypto, std::move(message), category};
    }
    static CoreError text_not_utf8() { return {Kind::TextNotUtf8, {}}; }
    static CoreError io(std::string message) { return {Kind::Io, std::move(message)}; }
    // A connection that failed or ended ("timed out"); unreachable peer.
    static CoreError connection(std::string message) {
        return {Kind::Io, std::move(message), ErrorCategory::UnreachablePeer};
    }
    // An I/O error from an errno value, with the system's message; network
    // errors are an unreachable peer and ENOMEM is out of memory.
    static CoreError io_errno(int error_number);
    static CoreError json(std::string message) { return {Kind::Json, std::move(message)}; }
    // The user stopped the work (left a waiting send).
    static CoreError cancelled() { return {Kind::Cancelled, {}}; }
    // A send started with no file or folder picked.
    static CoreError nothing_selected() { return {Kind::NothingSelected, {}}; }
    // A send ended after too many receivers gave a wrong PIN.
    static CoreError too_many_wrong_pins() { return {Kind::TooManyWrongPins, {}}; }
    // Saving would replace `path`, which already exists.
    static CoreError would_overwrite(std::string path) { return {Kind::WouldOverwrite, std::move(path)}; }
    // An allocation failed; `wanted` is the size asked for, when it is known.
    static CoreError out_of_memory(std::uint64_t wanted = 0) {
        CoreError e{Kind::OutOfMemory, {}};
        e.length_ = wanted;
        return e;
    }
    // The same while reading or writing `what` (a file's name, "png").
    static CoreError out_of_memory_in(std::string what) { return {Kind::OutOfMemory, std::move(what)}; }
    // A picture, video or camera that cannot be read; the decoder's or the
    // device's message is shown as it is.
    static CoreError media(std::string message, ErrorCategory category) {
        return {Kind::Media, std::move(message), category};
    }

    Kind kind() const { return kind_; }
    ErrorCategory category() const { return category_; }
    // For kind Fast: why the exchange failed.
    WifiReason wifi_reason() const { return wifi_reason_; }
    // The placeholder's text (empty for kinds without one).
    const std::string& detail() const { return detail_; }
    // For kind Io made from the system's error number: that number (ENOSPC,
    // ENOENT, ...), so that a caller can tell a full disk from a missing
    // file without reading the text; 0 otherwise.
    int system_error() const { return system_error_; }
    // PayloadExceedsCap: the length and the limit; sender_stopped: the bytes
    // received and the total.
    std::uint64_t length() const { return length_; }
    std::uint64_t limit() const { return limit_; }

    // The fixed display text with its placeholders filled.
    std::string message() const;

    friend bool operator==(const CoreError&, const CoreError&) = default;

private:
    CoreError(Kind kind, std::string detail) : CoreError(kind, std::move(detail), category_of(kind)) {}
    CoreError(Kind kind, std::string detail, ErrorCategory category)
        : kind_(kind), category_(category), detail_(std::move(detail)) {}

    // The category of the kinds whose errors all call for the same response.
    static ErrorCategory category_of(Kind kind);

    Kind kind_;
    ErrorCategory category_;
    WifiReason wifi_reason_ = WifiReason::Protocol;
    int system_error_ = 0;
    std::string detail_;
    std::uint64_t length_ = 0;
    std::uint64_t limit_ = 0;
};

template <typename T>
using Result = std::expected<T, CoreError>;

inline std::unexpected<CoreError> fail(CoreError error) { return std::unexpected(std::move(error)); }

}  // namespace glint
