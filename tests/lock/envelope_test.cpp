/*
 * Checks the password envelope end to end. lock_payload writes a 52-byte header (the "GPSL" magic,
 * version and scheme bytes, Argon2id memory, iterations and lanes, a 16-byte salt and a 24-byte
 * nonce), then XChaCha20-Poly1305 ciphertext and a 16-byte tag. unlock_payload,
 * read_envelope_header and is_protected read that layout back. The cases cover round trips,
 * password length and UTF-8 rules, and fresh salt and nonce on each lock. They also cover byte
 * flips that fail as a wrong password, key-setting bounds, version bytes and truncation.
 * seal_with_settings builds envelopes straight from libargon2 and libsodium to show the layout
 * stands on its own.
 */
#include <gtest/gtest.h>

#include <argon2.h>
#include <sodium.h>

#include <string>
#include <vector>

#include "glint/lock/envelope.hpp"

namespace glint::lock {
namespace {

// Used to lock, and to unlock wherever a test wants the right password.
constexpr std::string_view kPassword = "correct horse";

Bytes bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// Deterministic filler: byte i is (i × 31 + 7) mod 256, so i = 9 gives 286 − 256 = 30.
Bytes sample_pack(std::size_t n) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 31 + 7);
    return b;
}

// Records a failed lock as a test failure and hands back empty bytes, so callers need no check of
// their own.
Bytes locked(ByteView pack, std::string_view password = kPassword) {
    auto envelope = lock_payload(pack, password);
    EXPECT_TRUE(envelope.has_value()) << envelope.error().message();
    return envelope.value_or(Bytes{});
}

// Seals a pack the way any sender following the envelope layout would, but
// with chosen key settings, using libargon2's one-call API rather than the
// context the library uses.
Bytes seal_with_settings(ByteView pack, std::string_view password, std::uint32_t memory_kib, std::uint8_t iterations,
                         std::uint8_t lanes) {
    // Magic, version 1 and scheme 1, then the memory cost in little-endian order and one byte each
    // for iterations and lanes: 12 bytes so far.
    Bytes out = {'G', 'P', 'S', 'L', 1, 1};
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(memory_kib >> (8 * i)));
    out.push_back(iterations);
    out.push_back(lanes);
    // Forty fixed bytes follow where the layout puts the 16-byte salt, at offset 12, and the
    // 24-byte nonce, at offset 28.
    for (int i = 0; i < 40; ++i) out.push_back(static_cast<std::uint8_t>(0xA0 + i));  // salt, nonce
    std::uint8_t key[32];
    // The key comes from the password, the 16 salt bytes at offset 12 and the settings just
    // written into the header.
    EXPECT_EQ(argon2id_hash_raw(iterations, memory_kib, lanes, password.data(), password.size(), out.data() + 12, 16,
                                key, sizeof key),
              ARGON2_OK);
    // Makes room for the ciphertext after the 52-byte header and the 16-byte tag after it; the
    // header bytes already written stay in place.
    out.resize(52 + pack.size() + 16);
    unsigned long long len = 0;
    // The whole 52-byte header is passed as associated data, so settings, salt and nonce are
    // covered by the tag; the nonce is read from offset 28.
    crypto_aead_xchacha20poly1305_ietf_encrypt(out.data() + 52, &len, pack.data(), pack.size(), out.data(), 52, nullptr,
                                               out.data() + 28, key);
    return out;
}

TEST(Envelope, RoundTripKeepsThePackAndAddsTheFixedOverhead) {
    for (std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{5000}}) {
        const Bytes pack = sample_pack(n);
        const Bytes envelope = locked(pack);
        // Sizes 0, 1 and 5000 include an empty pack; each envelope is the pack plus 52 header
        // bytes and 16 tag bytes.
        ASSERT_EQ(envelope.size(), 52 + n + 16);
        EXPECT_TRUE(is_protected(envelope));
        auto opened = unlock_payload(envelope, kPassword);
        ASSERT_TRUE(opened.has_value()) << opened.error().message();
        EXPECT_EQ(*opened, pack);
    }
}

TEST(Envelope, HeaderCarriesTheWrittenSettings) {
    const Bytes envelope = locked(sample_pack(10));
    // Memory bytes 0x00 0x80 0x00 0x00 read little-endian are 0x8000, which is 32768 KiB, followed
    // by 3 iterations and 1 lane.
    const Bytes expected_start = {'G', 'P', 'S', 'L', 1, 1, 0x00, 0x80, 0x00, 0x00, 3, 1};
    EXPECT_EQ(Bytes(envelope.begin(), envelope.begin() + 12), expected_start);
    auto header = read_envelope_header(envelope);
    ASSERT_TRUE(header.has_value());
    EXPECT_EQ(header->memory_kib, 32768u);
    EXPECT_EQ(header->iterations, 3);
    EXPECT_EQ(header->lanes, 1);
    // Salt and nonce are read straight from their offsets, 12 and 28.
    EXPECT_TRUE(std::equal(header->salt.begin(), header->salt.end(), envelope.begin() + 12));
    EXPECT_TRUE(std::equal(header->nonce.begin(), header->nonce.end(), envelope.begin() + 28));
}

TEST(Envelope, PasswordLengthIsCountedInCharacters) {
    struct Case {
        std::string password;
        bool accepted;
    };
    // Five characters are refused and six accepted, whether each is one byte or three, so the
    // count is of characters, not bytes.
    const Case cases[] = {
        {"abcdef", true},
        {"abcde", false},
        {"", false},
        {"\xE6\x97\xA5\xE6\x97\xA5\xE6\x97\xA5\xE6\x97\xA5\xE6\x97\xA5\xE6\x97\xA5", true},  // 6 x U+65E5, 18 bytes
        {"\xE6\x97\xA5\xE6\x97\xA5\xE6\x97\xA5\xE6\x97\xA5\xE6\x97\xA5", false},  // 5 of them, 15 bytes
        {"\xF0\x9F\x94\x91\xF0\x9F\x94\x91\xF0\x9F\x94\x91\xF0\x9F\x94\x91\xF0\x9F\x94\x91", false},  // 5 emoji
        {"  ab  ", true},  // used as typed, spaces count
    };
    for (const Case& c : cases) {
        auto envelope = lock_payload(sample_pack(3), c.password);
        EXPECT_EQ(envelope.has_value(), c.accepted) << c.password.size() << " bytes";
        if (!c.accepted) {
            // Every refused case gets the same Refused crypto error, whatever its length in bytes.
            EXPECT_EQ(envelope.error(), CoreError::crypto("password is too short", ErrorCategory::Refused));
        }
    }
}

TEST(Envelope, PasswordThatIsNotUtf8IsRefused) {
    for (const std::string& bad : {std::string("abcdef\xFF"),
                                   std::string("abc\xC0\xAF"
                                               "def"),
                                   std::string("abcdef\xED\xA0\x80")}) {
        // Locking rejects each of these byte sequences as a crypto error, before any envelope is
        // made.
        auto envelope = lock_payload(sample_pack(3), bad);
        ASSERT_FALSE(envelope.has_value());
        EXPECT_EQ(envelope.error().kind(), CoreError::Kind::Crypto);
    }
    const Bytes envelope = locked(sample_pack(3));
    // When unlocking, such bytes are not rejected as malformed; they fail as a wrong password.
    EXPECT_EQ(unlock_payload(envelope, "correct\xFF horse").error(), CoreError::wrong_password());
}

TEST(Envelope, EachLockDrawsFreshSaltAndNonce) {
    const Bytes pack = sample_pack(100);
    const Bytes a = locked(pack);
    const Bytes b = locked(pack);
    // Salt bytes 12..27 and nonce bytes 28..51 must both differ between two locks of the same
    // pack, and each envelope still opens to that pack.
    EXPECT_FALSE(std::equal(a.begin() + 12, a.begin() + 28, b.begin() + 12));
    EXPECT_FALSE(std::equal(a.begin() + 28, a.begin() + 52, b.begin() + 28));
    EXPECT_NE(a, b);
    EXPECT_EQ(unlock_payload(a, kPassword).value_or(Bytes{}), pack);
    EXPECT_EQ(unlock_payload(b, kPassword).value_or(Bytes{}), pack);
}

TEST(Envelope, WrongPasswordIsRefused) {
    const Bytes envelope = locked(sample_pack(40));
    // A changed case, a trailing space and a missing last letter each count as a different
    // password.
    for (std::string_view other : {"Correct horse", "correct horse ", "correct hors"}) {
        EXPECT_EQ(unlock_payload(envelope, other).error(), CoreError::wrong_password()) << other;
    }
}

TEST(Envelope, AnyFlippedBitOpensAsWrongPassword) {
    const Bytes pack = sample_pack(24);
    const Bytes envelope = locked(pack);
    struct Flip {
        std::size_t offset;
        std::uint8_t mask;
        const char* what;
    };
    // The settings flips keep each setting at a value the unsafe-settings check lets through, so
    // these flips and the salt, nonce, ciphertext and tag flips must all end in the wrong-password
    // error rather than a format error.
    const Flip flips[] = {
        {6, 0x01, "memory cost 32768 -> 32769"},
        {10, 0x01, "iterations 3 -> 2"},
        {11, 0x02, "lanes 1 -> 3"},
        {12, 0x80, "salt"},
        {27, 0x01, "salt end"},
        {28, 0x10, "nonce"},
        {51, 0x01, "nonce end"},
        {52, 0x01, "ciphertext start"},
        {52 + 23, 0x40, "ciphertext end"},
        {52 + 24, 0x01, "tag start"},
        {envelope.size() - 1, 0x80, "tag end"},
    };
    // Each flip is made on a fresh copy, so exactly one bit differs from the sealed envelope.
    for (const Flip& f : flips) {
        Bytes changed = envelope;
        changed[f.offset] ^= f.mask;
        EXPECT_EQ(unlock_payload(changed, kPassword).error(), CoreError::wrong_password()) << f.what;
    }
}

TEST(Envelope, UnsafeKeySettingsAreRefusedBeforeDerivation) {
    struct Settings {
        std::uint32_t memory_kib;
        std::uint8_t iterations;
        std::uint8_t lanes;
    };
    // Refused here: 8191, 262145, 300000, 0 and 0xFFFFFFFF KiB; 0, 11 and 255 iterations; 0 and 5
    // lanes. 8192 KiB, 1 to 3 iterations and 1, 2 or 4 lanes open in other tests.
    const Settings refused[] = {
        {300000, 3, 1}, {262145, 3, 1}, {8191, 3, 1},    {0, 3, 1},     {0xFFFFFFFF, 3, 1},
        {32768, 11, 1}, {32768, 0, 1},  {32768, 255, 1}, {32768, 3, 0}, {32768, 3, 5},
    };
    const Bytes envelope = locked(sample_pack(8));
    for (const Settings& s : refused) {
        Bytes changed = envelope;
        // Writes the memory cost little-endian into offsets 6 to 9, the way the header stores it.
        for (int i = 0; i < 4; ++i) changed[6 + i] = static_cast<std::uint8_t>(s.memory_kib >> (8 * i));
        changed[10] = s.iterations;
        changed[11] = s.lanes;
        // The unsafe-settings DamagedInput error wins even with the right password, so the
        // settings are judged before the password is.
        EXPECT_EQ(unlock_payload(changed, kPassword).error(),
                  CoreError::crypto("unsafe key settings", ErrorCategory::DamagedInput))
            << s.memory_kib << " KiB, " << int{s.iterations} << " iterations, " << int{s.lanes} << " lanes";
    }
}

TEST(Envelope, OpensEnvelopesSealedWithOtherAcceptedSettings) {
    const Bytes pack = sample_pack(77);
    // Both cases use 8192 KiB and more lanes than lock_payload writes, sealed through
    // seal_with_settings.
    for (auto [memory, iterations, lanes] : {std::tuple{8192u, 1, 4}, std::tuple{8192u, 2, 2}}) {
        const Bytes envelope = seal_with_settings(pack, kPassword, memory, static_cast<std::uint8_t>(iterations),
                                                  static_cast<std::uint8_t>(lanes));
        auto opened = unlock_payload(envelope, kPassword);
        ASSERT_TRUE(opened.has_value()) << opened.error().message();
        EXPECT_EQ(*opened, pack);
    }
}

TEST(Envelope, VersionAndSchemeBytes) {
    const Bytes envelope = locked(sample_pack(8));
    // Version (offset 4) or scheme (offset 5) set to 0 or 2 gives the same Unsupported error, the
    // lower value too.
    for (auto [offset, value] : {std::pair{4, 2}, std::pair{4, 0}, std::pair{5, 2}, std::pair{5, 0}}) {
        Bytes changed = envelope;
        changed[offset] = static_cast<std::uint8_t>(value);
        EXPECT_EQ(unlock_payload(changed, kPassword).error(),
                  CoreError::crypto("made by a newer Glintpost; update this app", ErrorCategory::Unsupported))
            << offset << "=" << value;
    }
}

TEST(Envelope, RecognisesOnlyWholeEnvelopes) {
    Bytes gpsl67 = bytes_of("GPSL");
    // 67 bytes is one short of the smallest envelope: 52 header bytes plus 16 tag bytes for an
    // empty pack.
    gpsl67.resize(67, 1);
    Bytes gpsl68 = gpsl67;
    gpsl68.push_back(1);
    Bytes other68 = gpsl68;
    // Same length as gpsl68, but the magic no longer reads "GPSL".
    other68[3] = 'K';
    EXPECT_FALSE(is_protected(gpsl67));
    EXPECT_TRUE(is_protected(gpsl68));
    EXPECT_FALSE(is_protected(other68));
    EXPECT_FALSE(is_protected(Bytes{}));
    // Unlocking refuses each of these with the same not-protected error, and no header is read
    // from them, the bare four-byte magic and empty input included.
    for (const Bytes& b : {gpsl67, other68, bytes_of("GPSL"), Bytes{}}) {
        EXPECT_EQ(unlock_payload(b, kPassword).error(),
                  CoreError::crypto("not a password-protected payload", ErrorCategory::DamagedInput));
        EXPECT_FALSE(read_envelope_header(b).has_value());
    }
}

TEST(Envelope, SmallestEnvelopeOpensToNothing) {
    const Bytes envelope = locked(Bytes{});
    // 52 + 0 + 16 = 68 bytes.
    ASSERT_EQ(envelope.size(), 68u);
    auto opened = unlock_payload(envelope, kPassword);
    ASSERT_TRUE(opened.has_value());
    EXPECT_TRUE(opened->empty());
    // A 68-byte envelope whose tag was cut short by one byte is no envelope.
    EXPECT_EQ(unlock_payload(ByteView(envelope).first(67), kPassword).error(),
              CoreError::crypto("not a password-protected payload", ErrorCategory::DamagedInput));
}

}  // namespace
}  // namespace glint::lock
