/*
 * Turns a core error into a short sentence for the user. plain_words switches on the error's kind
 * and hands Wi-Fi (Fast) errors to wifi_words, which switches on the Wi-Fi reason. Kinds with no
 * sentence of their own fall back to the error's message, and reasons with no sentence fall back
 * to a general Wi-Fi sentence that carries the core's detail. plain_words_from_sender names the
 * peer where that helps and otherwise defers to plain_words. percent_done turns a stopped sender's
 * progress into a whole percentage.
 */
#include "glint/app/plain_words.hpp"

#include <fmt/format.h>

#include "glint/base/size_text.hpp"

namespace glint::app {
namespace {

// Each reason with a fixed sentence returns it at once; Protocol and Unavailable break out to the
// general sentence at the end, which adds the core's own detail.
std::string wifi_words(const CoreError& error) {
    switch (error.wifi_reason()) {
        case WifiReason::InvalidTicket:
            return "this is not a usable Wi-Fi ticket: it looks like GPTK1|NAME|ADDRESS|PORT|PIN and names an "
                   "address of this network";
        case WifiReason::PinNotFourDigits: return "the PIN is 4 digits";
        case WifiReason::AuthFailed: return "the PIN did not match: check the 4 digits the sender shows";
        case WifiReason::Declined: return "the other side declined the transfer";
        case WifiReason::DataDamaged: return "the data arrived damaged (its fingerprint does not match); try again";
        case WifiReason::Incomplete: return "the connection ended before everything arrived; try again";
        // The core's own sentence already says what to do.
        case WifiReason::OlderPeer: return error.detail();
        case WifiReason::Busy: return "the sender is busy with another receiver; try again when it is done";
        case WifiReason::SenderStopped:
            // The error's length serves as the part done and its limit as the whole, so 3 of 8
            // reads as 37 %.
            return fmt::format("the sender stopped at {} %", percent_done(error.length(), error.limit()));
        case WifiReason::Protocol:
        case WifiReason::Unavailable: break;
    }
    // Reached by Protocol and Unavailable, and by any reason value that no case names.
    return fmt::format("the Wi-Fi transfer failed ({})", error.detail());
}

}  // namespace

// Most kinds wrap the core's detail in a sentence; Io returns the detail alone, and any kind not
// listed falls to the error's own message.
std::string plain_words(const CoreError& error) {
    using Kind = CoreError::Kind;
    switch (error.kind()) {
        case Kind::WouldOverwrite:
            return fmt::format("{} already exists and is never replaced; choose another folder", error.detail());
        case Kind::HostilePath:
            return fmt::format("the name '{}' cannot be used safely on the receiving side", error.detail());
        case Kind::SymlinkEscape:
            return fmt::format("{} is a symbolic link: links are not followed (name the file it points to)",
                               error.detail());
        case Kind::Fast: return wifi_words(error);
        case Kind::InvalidPack: return fmt::format("not a Glintpost pack, or a damaged one ({})", error.detail());
        case Kind::HashMismatch: return "the data is damaged: its fingerprint does not match";
        case Kind::Zstd:
            return fmt::format("the pack is damaged: its compressed data cannot be read ({})", error.detail());
        case Kind::Json:
            return fmt::format("the pack is damaged: its list of files cannot be read ({})", error.detail());
        case Kind::KindMismatch: return "a folder was given where a file is expected, or the other way round";
        case Kind::Io: return error.detail();
        case Kind::PayloadExceedsCap: {
            const std::string size = format_size(error.length());
            const std::string limit = format_size(error.limit());
            // Just over the limit, both round to the same figure: say the limit alone.
            if (size == limit) return fmt::format("too large: at most {} can be taken", limit);
            return fmt::format("too large: {} where at most {} can be taken", size, limit);
        }
        case Kind::BindAddressNotAllowed:
            return fmt::format("{} is not an address of a local network: Wi-Fi transfers stay on the local network",
                               error.detail());
        case Kind::Qr: return fmt::format("the codes could not be made ({})", error.detail());
        case Kind::UnsupportedPayloadKind:
            return "this item was made by a newer version of Glintpost: this version cannot open it";
        case Kind::TextNotUtf8: return "the text is not valid UTF-8";
        // Both fountain kinds get one sentence, since either means the codes cannot be from a real
        // send.
        case Kind::HostileFountainParameters:
        case Kind::InvalidFountainPacket:
            return "the codes describe an impossible transfer; this is not a Glintpost send";
        default: return error.message();
    }
}

// A zero total gives 100 rather than dividing by zero, as does done at or past the total;
// otherwise the division rounds down, so 999 of 1000 shows 99 and 100 appears only at the end.
int percent_done(std::uint64_t done, std::uint64_t total) {
    if (total == 0 || done >= total) return 100;
    // done < total <= 50 GiB: no overflow.
    return static_cast<int>(done * 100 / total);
}

// Busy and SenderStopped are tested before the category so they keep their own sentence with the
// peer named; an unreachable peer gets the not-answering sentence whatever its kind, Io details
// get the peer as a prefix, and the rest fall to plain_words without it.
std::string plain_words_from_sender(const CoreError& error, const std::string& peer) {
    if (error.kind() == CoreError::Kind::Fast && error.wifi_reason() == WifiReason::Busy) {
        return fmt::format("the sender at {} is busy with another receiver; try again when it is done", peer);
    }
    if (error.kind() == CoreError::Kind::Fast && error.wifi_reason() == WifiReason::SenderStopped) {
        return fmt::format("the sender at {} stopped at {} %", peer, percent_done(error.length(), error.limit()));
    }
    if (error.category() == ErrorCategory::UnreachablePeer) {
        return fmt::format(
            "the sender at {} is not answering: it stopped, or ended after wrong PINs; ask for a new ticket", peer);
    }
    if (error.kind() == CoreError::Kind::Io) return fmt::format("{}: {}", peer, error.detail());
    return plain_words(error);
}

}  // namespace glint::app
