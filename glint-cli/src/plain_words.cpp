/*
 * Turns core errors into short sentences a user can act on. plain_words picks a sentence by the
 * error's kind, and for some kinds also looks at the detail text. Wi-Fi errors go through
 * wifi_words, which matches the detail text against fixed strings. plain_words_from_sender handles
 * the I/O errors seen while reaching a sender and passes every other error on to plain_words.
 */
#include "plain_words.hpp"

#include <string_view>

#include <fmt/format.h>

namespace glint::cli {
namespace {

// Matches are exact, or by prefix, on the detail text, so a detail that differs in any character
// falls through to the generic wrapper at the end.
std::string wifi_words(std::string_view detail) {
    // Both a malformed ticket and one whose address is not on this network get the same
    // explanation of the ticket's form.
    if (detail.starts_with("invalid ticket") || detail == "ticket ip is not local") {
        return "this is not a usable Wi-Fi ticket: it looks like GPTK1|NAME|ADDRESS|PORT|PIN and names an "
               "address of this network";
    }
    if (detail == "pin must be 4 digits") return "the PIN is 4 digits";
    if (detail == "fast auth failed") return "the PIN did not match: check the 4 digits the sender shows";
    if (detail == "peer declined") return "the other side declined the transfer";
    if (detail == "fast hash mismatch") return "the data arrived damaged (its fingerprint does not match); try again";
    if (detail == "incomplete fast transfer") return "the connection ended before everything arrived; try again";
    // Details that begin this way are already written for the user, so they pass through
    // unchanged.
    if (detail.starts_with("the other device")) return std::string(detail);
    return fmt::format("the Wi-Fi transfer failed ({})", detail);
}

}  // namespace

std::string plain_words(const CoreError& error) {
    using Kind = CoreError::Kind;
    switch (error.kind()) {
        case Kind::HostilePath:
            // 22 is the length of "refusing to overwrite ", so "refusing to overwrite /tmp/a"
            // gives "/tmp/a already exists and is never replaced".
            if (error.detail().starts_with("refusing to overwrite ")) {
                return fmt::format("{} already exists and is never replaced; choose another folder",
                                   error.detail().substr(22));
            }
            return fmt::format("the name '{}' cannot be used safely on the receiving side", error.detail());
        case Kind::SymlinkEscape:
            return fmt::format("{} is a symbolic link: links are not followed (name the file it points to)",
                               error.detail());
        case Kind::Fast: return wifi_words(error.detail());
        case Kind::InvalidPack: return fmt::format("not a Glintpost pack, or a damaged one ({})", error.detail());
        case Kind::HashMismatch: return "the data is damaged: its fingerprint does not match";
        case Kind::Zstd:
            return fmt::format("the pack is damaged: its compressed data cannot be read ({})", error.detail());
        case Kind::Json:
            return fmt::format("the pack is damaged: its list of files cannot be read ({})", error.detail());
        case Kind::KindMismatch: return "a folder was given where a file is expected, or the other way round";
        // The I/O detail is shown as it is, with no extra wording.
        case Kind::Io: return error.detail();
        case Kind::HostileFountainParameters:
        case Kind::InvalidFountainPacket:
            return "the codes describe an impossible transfer; this is not a Glintpost send";
        // Any kind not listed above uses the error's own message.
        default: return error.message();
    }
}

// peer is the sender's address as the user knows it, and it is named in the message.
std::string plain_words_from_sender(const CoreError& error, const std::string& peer) {
    if (error.kind() == CoreError::Kind::Io) {
        const std::string& reason = error.detail();
        // A substring match on the reason: any detail containing "refused", "reset", "unreachable"
        // or "timed out" is read as a sender that has gone away.
        if (reason.find("refused") != std::string::npos || reason.find("reset") != std::string::npos ||
            reason.find("unreachable") != std::string::npos || reason.find("timed out") != std::string::npos) {
            return fmt::format(
                "the sender at {} is not answering: it stopped, or ended after wrong PINs; ask for a new ticket", peer);
        }
        // Other I/O reasons keep their text, prefixed by the peer, so "broken pipe" becomes "PEER:
        // broken pipe".
        return fmt::format("{}: {}", peer, reason);
    }
    return plain_words(error);
}

}  // namespace glint::cli
