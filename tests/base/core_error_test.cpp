/*
 * Checks the user-facing text and the response category that each CoreError factory gives, plus
 * two known BLAKE3 digests. Each test is a table of cases run through one loop, so a new factory
 * needs only a new row.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "glint/base/core_error.hpp"
#include "glint/base/hash.hpp"

namespace glint {
namespace {

// Several factories share a prefix with another kind: connection() reads as "io:", and
// would_overwrite() as "hostile path:". crypto() and media() show their text bare, and
// io_errno(ENOMEM) reads the same as a plain out_of_memory().
TEST(CoreError, DisplayTexts) {
    const std::pair<CoreError, std::string> cases[] = {
        {CoreError::hostile_path("../x"), "hostile path: ../x"},
        {CoreError::symlink_escape("a/b"), "symlink escape at a/b"},
        {CoreError::hostile_fountain_parameters(), "hostile fountain parameters (totalLen vs k×blockLen)"},
        {CoreError::bind_address_not_allowed("8.8.8.8:1"), "bind address not allowed: 8.8.8.8:1"},
        {CoreError::fast("peer declined"), "fast: peer declined"},
        {CoreError::wrong_pin(), "wrong PIN"},
        {CoreError::payload_exceeds_cap(10, 5), "payload exceeds cap (10 > 5 bytes)"},
        {CoreError::invalid_pack("bad magic"), "invalid pack: bad magic"},
        {CoreError::invalid_fountain_packet("damaged"), "invalid fountain packet: damaged"},
        {CoreError::hash_mismatch(), "hash mismatch"},
        {CoreError::unsupported_payload_kind(), "unsupported payload kind"},
        {CoreError::kind_mismatch(), "kind mismatch for path"},
        {CoreError::zstd("oops"), "zstd: oops"},
        {CoreError::qr("too big"), "qr: too big"},
        {CoreError::wrong_password(), "wrong password"},
        {CoreError::crypto("password too short", ErrorCategory::Refused), "password too short"},
        {CoreError::text_not_utf8(), "text payload is not valid UTF-8"},
        {CoreError::io("No such file"), "io: No such file"},
        {CoreError::json("parse"), "json: parse"},
        {CoreError::cancelled(), "Cancelled."},
        {CoreError::nothing_selected(), "Nothing selected."},
        {CoreError::too_many_wrong_pins(), "too many wrong PIN attempts; start the send again"},
        {CoreError::would_overwrite("out/a.txt"), "hostile path: refusing to overwrite out/a.txt"},
        {CoreError::out_of_memory(), "out of memory"},
        {CoreError::out_of_memory(4096), "not enough memory for 4096 bytes"},
        {CoreError::out_of_memory_in("a.png"), "a.png: out of memory"},
        {CoreError::media("a.png: damaged PNG (crc)", ErrorCategory::DamagedInput), "a.png: damaged PNG (crc)"},
        {CoreError::io_errno(ENOMEM), "out of memory"},
        {CoreError::connection("timed out"), "io: timed out"},
        {CoreError::fast(WifiReason::Declined, "peer declined"), "fast: peer declined"},
    };
    // A structured binding over the pairs; each case is checked on its own, so one wrong text does
    // not hide the rest.
    for (const auto& [error, text] : cases) EXPECT_EQ(error.message(), text);
}

// What a caller does: the same kind can call for different responses.
TEST(CoreError, Categories) {
    using enum ErrorCategory;
    // fast() without a WifiReason counts as DamagedInput, while each reason maps to its own
    // category. io_errno splits by errno: EACCES is FileSystem, the three connection errors are
    // UnreachablePeer, and ENOMEM is OutOfMemory.
    const std::pair<CoreError, ErrorCategory> cases[] = {
        {CoreError::invalid_pack("bad magic"), DamagedInput},
        {CoreError::hash_mismatch(), DamagedInput},
        {CoreError::fast("short chunk"), DamagedInput},
        {CoreError::fast(WifiReason::InvalidTicket, "invalid ticket"), DamagedInput},
        {CoreError::fast(WifiReason::Declined, "peer declined"), Refused},
        {CoreError::fast(WifiReason::AuthFailed, "fast auth failed"), WrongSecret},
        {CoreError::fast(WifiReason::Incomplete, "incomplete fast transfer"), UnreachablePeer},
        {CoreError::fast(WifiReason::OlderPeer, "older"), Unsupported},
        {CoreError::payload_exceeds_cap(10, 5), Refused},
        {CoreError::would_overwrite("a"), Refused},
        {CoreError::wrong_pin(), WrongSecret},
        {CoreError::wrong_password(), WrongSecret},
        {CoreError::crypto("made by a newer Glintpost; update this app", Unsupported), Unsupported},
        {CoreError::io("disk full"), FileSystem},
        {CoreError::io_errno(EACCES), FileSystem},
        {CoreError::io_errno(ECONNREFUSED), UnreachablePeer},
        {CoreError::io_errno(ECONNRESET), UnreachablePeer},
        {CoreError::io_errno(ETIMEDOUT), UnreachablePeer},
        {CoreError::connection("connection closed early"), UnreachablePeer},
        {CoreError::io_errno(ENOMEM), OutOfMemory},
        {CoreError::out_of_memory(), OutOfMemory},
        {CoreError::cancelled(), Cancelled},
        {CoreError::unsupported_payload_kind(), Unsupported},
    };
    for (const auto& [error, category] : cases) {
        // The streamed message names the failing case, since the category alone does not say which
        // row broke.
        EXPECT_EQ(error.category(), category) << error.message();
    }
    // ENOMEM changes the kind as well as the category, so code that switches on kind() sees
    // OutOfMemory rather than an I/O error.
    EXPECT_EQ(CoreError::io_errno(ENOMEM).kind(), CoreError::Kind::OutOfMemory);
}

// Pins the digest of the empty input and of a short text. to_hex must give lowercase hex, 64
// characters for the 32-byte digest.
TEST(Blake3, KnownAnswers) {
    EXPECT_EQ(to_hex(blake3({})), "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262");
    EXPECT_EQ(to_hex(blake3(as_bytes("abc"))), "6437b3ac38465133ffb63b75273a8db548c558465d79db03fd359c6cd5bd9d85");
}

}  // namespace
}  // namespace glint
