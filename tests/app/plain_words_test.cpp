/*
 * Checks the plain-language messages shown for core errors, both in general and when the error
 * came from talking to a sender at a known address. The words are picked by error kind, category
 * and Wi-Fi reason, and the detail text fills a placeholder only for some kinds. It also checks
 * that the ticket and PIN parsers raise errors carrying the reason these messages depend on.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "glint/app/plain_words.hpp"
#include "glint/wifi/ticket.hpp"

namespace glint::app {
namespace {

// One row: a label for failure output, the error, and the exact message expected for it.
struct WordsCase {
    const char* name;
    CoreError error;
    std::string words;
};

// The words come from the kind, the category and the Wi-Fi reason; the
// detail only fills a placeholder.
TEST(PlainWords, ChosenByKindAndReason) {
    // The "reworded" detail never appears for the PIN, decline, damage, incomplete or busy
    // reasons. The older-peer reason shows its detail as it is, and a fast error with no reason or
    // with Unavailable puts its detail in parentheses. Errors from different constructors can
    // share text, as the two fountain errors do, and io_errno(ENOMEM) reads the same as
    // out_of_memory().
    const WordsCase cases[] = {
        {"existing file", CoreError::would_overwrite("out/a.txt"),
         "out/a.txt already exists and is never replaced; choose another folder"},
        {"unsafe name", CoreError::hostile_path("../x"), "the name '../x' cannot be used safely on the receiving side"},
        {"link", CoreError::symlink_escape("a/b"),
         "a/b is a symbolic link: links are not followed (name the file it points to)"},
        {"pin digits", CoreError::fast(WifiReason::PinNotFourDigits, "reworded"), "the PIN is 4 digits"},
        {"pin mismatch", CoreError::fast(WifiReason::AuthFailed, "reworded"),
         "the PIN did not match: check the 4 digits the sender shows"},
        {"declined", CoreError::fast(WifiReason::Declined, "reworded"), "the other side declined the transfer"},
        {"wifi damage", CoreError::fast(WifiReason::DataDamaged, "reworded"),
         "the data arrived damaged (its fingerprint does not match); try again"},
        {"ended early", CoreError::fast(WifiReason::Incomplete, "reworded"),
         "the connection ended before everything arrived; try again"},
        {"older peer", CoreError::fast(WifiReason::OlderPeer, "the other device runs an older Glintpost; update both"),
         "the other device runs an older Glintpost; update both"},
        {"wifi protocol", CoreError::fast("short chunk"), "the Wi-Fi transfer failed (short chunk)"},
        {"wifi unavailable", CoreError::fast(WifiReason::Unavailable, "crypto unavailable"),
         "the Wi-Fi transfer failed (crypto unavailable)"},
        {"bad pack", CoreError::invalid_pack("bad magic"), "not a Glintpost pack, or a damaged one (bad magic)"},
        {"hash", CoreError::hash_mismatch(), "the data is damaged: its fingerprint does not match"},
        {"zstd", CoreError::zstd("oops"), "the pack is damaged: its compressed data cannot be read (oops)"},
        {"json", CoreError::json("parse"), "the pack is damaged: its list of files cannot be read (parse)"},
        {"kind mismatch", CoreError::kind_mismatch(),
         "a folder was given where a file is expected, or the other way round"},
        {"io", CoreError::io("No such file or directory"), "No such file or directory"},
        {"fountain", CoreError::invalid_fountain_packet("k"),
         "the codes describe an impossible transfer; this is not a Glintpost send"},
        {"fountain parameters", CoreError::hostile_fountain_parameters(),
         "the codes describe an impossible transfer; this is not a Glintpost send"},
        {"memory", CoreError::out_of_memory(), "out of memory"},
        {"memory sized", CoreError::out_of_memory(4096), "not enough memory for 4096 bytes"},
        {"errno memory", CoreError::io_errno(ENOMEM), "out of memory"},
        {"password", CoreError::wrong_password(), "wrong password"},
        {"lock", CoreError::crypto("password is too short", ErrorCategory::Refused), "password is too short"},
        {"cap", CoreError::payload_exceeds_cap(200'000'000, 134'217'728),
         "too large: 190.7 MB where at most 128.0 MB can be taken"},
        {"just over the cap", CoreError::payload_exceeds_cap(33'554'433, 33'554'432),
         "too large: at most 32.0 MB can be taken"},
        {"not a local address", CoreError::bind_address_not_allowed("8.8.8.8:80"),
         "8.8.8.8:80 is not an address of a local network: Wi-Fi transfers stay on the local network"},
        {"qr", CoreError::qr("payload 900 exceeds v20-L capacity 858"),
         "the codes could not be made (payload 900 exceeds v20-L capacity 858)"},
        {"newer kind", CoreError::unsupported_payload_kind(),
         "this item was made by a newer version of Glintpost: this version cannot open it"},
        {"text", CoreError::text_not_utf8(), "the text is not valid UTF-8"},
        {"cancelled", CoreError::cancelled(), "Cancelled."},
        {"busy", CoreError::fast(WifiReason::Busy, "reworded"),
         "the sender is busy with another receiver; try again when it is done"},
        {"stopped", CoreError::sender_stopped(199, 1000), "the sender stopped at 19 %"},
    };
    // Sizes are shown in units of 1,048,576 bytes: 200,000,000 gives 190.7 and 134,217,728 gives
    // 128.0. When the size would print the same as the cap, as 33,554,433 does against 32.0, only
    // the cap is stated. Progress is truncated: 199 of 1000 is 19.9 %, shown as 19 %.
    for (const auto& c : cases) EXPECT_EQ(plain_words(c.error), c.words) << c.name;
}

// The places that raise the errors give them the reason the words need.
TEST(PlainWords, TicketAndPinErrorsFromTheirParsers) {
    const std::string ticket_words =
        "this is not a usable Wi-Fi ticket: it looks like GPTK1|NAME|ADDRESS|PORT|PIN and names an address of this "
        "network";
    // Each text fails in a different way: no GPTK1 shape, a port above 65535, a host that is not
    // an address, an address outside the local network, and a PIN with a letter in it. All of them
    // map to the same ticket message.
    for (const char* text : {"hello", "GPTK1|Desk|192.168.1.2|99999|1234", "GPTK1|Desk|nowhere|4000|1234",
                             "GPTK1|Desk|8.8.8.8|4000|1234", "GPTK1|Desk|192.168.1.2|4000|12a4"}) {
        const auto ticket = wifi::parse_ticket(text);
        ASSERT_FALSE(ticket) << text;
        EXPECT_EQ(plain_words(ticket.error()), ticket_words) << text;
    }
    // A three-digit PIN gets the same words as the PinNotFourDigits reason.
    const auto pin = wifi::check_pin("123");
    ASSERT_FALSE(pin);
    EXPECT_EQ(plain_words(pin.error()), "the PIN is 4 digits");
}

TEST(PlainWords, FromSender) {
    const std::string peer = "192.168.1.20:51234";
    const std::string not_answering =
        "the sender at 192.168.1.20:51234 is not answering: it stopped, or ended after "
        "wrong PINs; ask for a new ticket";
    // Refused, reset and unreachable sockets, and connection errors, all read as the sender not
    // answering, with the peer named.
    const WordsCase cases[] = {
        {"refused", CoreError::io_errno(ECONNREFUSED), not_answering},
        {"reset", CoreError::io_errno(ECONNRESET), not_answering},
        {"no route", CoreError::io_errno(EHOSTUNREACH), not_answering},
        {"network", CoreError::io_errno(ENETUNREACH), not_answering},
        {"timed out", CoreError::connection("timed out"), not_answering},
        {"closed", CoreError::connection("connection closed early"), not_answering},
        {"other io", CoreError::io_errno(EACCES), "192.168.1.20:51234: Permission denied"},
        {"not io", CoreError::fast(WifiReason::AuthFailed, "fast auth failed"),
         "the PIN did not match: check the 4 digits the sender shows"},
        {"busy", CoreError::fast(WifiReason::Busy, "sender busy with another receiver"),
         "the sender at 192.168.1.20:51234 is busy with another receiver; try again when it is done"},
        // Rounded down: 99.99 % is not done.
        {"stopped midway", CoreError::sender_stopped(9999, 10000), "the sender at 192.168.1.20:51234 stopped at 99 %"},
        {"stopped at the start", CoreError::sender_stopped(0, 10000),
         "the sender at 192.168.1.20:51234 stopped at 0 %"},
    };
    // Other io errors put the peer before the system text. Non-io errors such as AuthFailed keep
    // their general words, while busy and stopped insert "at" and the peer. 9999 of 10000 is 99.99
    // %, truncated to 99.
    for (const auto& c : cases) EXPECT_EQ(plain_words_from_sender(c.error, peer), c.words) << c.name;
}

}  // namespace
}  // namespace glint::app
