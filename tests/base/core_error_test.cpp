#include <gtest/gtest.h>

#include "glint/base/core_error.hpp"
#include "glint/base/hash.hpp"

namespace glint {
namespace {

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
        {CoreError::crypto("password too short"), "password too short"},
        {CoreError::text_not_utf8(), "text payload is not valid UTF-8"},
        {CoreError::io("No such file"), "io: No such file"},
        {CoreError::json("parse"), "json: parse"},
        {CoreError::cancelled(), "Cancelled."},
        {CoreError::nothing_selected(), "Nothing selected."},
        {CoreError::too_many_wrong_pins(), "too many wrong PIN attempts; start the send again"},
    };
    for (const auto& [error, text] : cases) EXPECT_EQ(error.message(), text);
}

TEST(Blake3, KnownAnswers) {
    EXPECT_EQ(to_hex(blake3({})), "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262");
    EXPECT_EQ(to_hex(blake3(as_bytes("abc"))), "6437b3ac38465133ffb63b75273a8db548c558465d79db03fd359c6cd5bd9d85");
}

}  // namespace
}  // namespace glint
