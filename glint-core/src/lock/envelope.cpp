/*
 * Seals a pack under a password and opens it again. Sealing checks the password, draws a random
 * salt and nonce, and derives a 32-byte key with Argon2id from the password and the header's
 * settings. It then encrypts with XChaCha20-Poly1305, passing the header bytes as associated data
 * so that a change to any of them fails decryption; the envelope is the header followed by the
 * ciphertext and tag. Opening parses the same header, rejects unknown versions and out-of-range
 * key settings before any costly derivation, and reports a failed authentication as a wrong
 * password. Derived keys live in SecretKey, which wipes them when it is destroyed.
 */
#include "glint/lock/envelope.hpp"

#include <algorithm>
#include <array>
#include <new>
#include <optional>
#include <string>

#include <argon2.h>
#include <sodium.h>

#include "glint/base/byte_order.hpp"
#include "glint/base/utf8_text.hpp"

namespace glint::lock {
namespace {

// is_protected recognizes an envelope by these first four bytes.
constexpr std::array<std::uint8_t, 4> kMagic{'G', 'P', 'S', 'L'};
constexpr std::uint8_t kVersion = 1;
constexpr std::uint8_t kSchemeArgon2idXChaCha = 1;

// Settings written when sealing.
constexpr std::uint32_t kMemoryKib = 32768;
constexpr std::uint8_t kIterations = 3;
constexpr std::uint8_t kLanes = 1;

// Settings accepted when opening, so a hostile header cannot demand unbounded
// memory or time.
constexpr std::uint32_t kMinMemoryKib = 8192, kMaxMemoryKib = 262144;
constexpr std::uint8_t kMaxIterations = 10, kMaxLanes = 4;

constexpr std::size_t kKeySize = 32;

static_assert(kKeySize == crypto_aead_xchacha20poly1305_ietf_KEYBYTES);
static_assert(kEnvelopeTagSize == crypto_aead_xchacha20poly1305_ietf_ABYTES);
// write_header gives the nonce 24 bytes from offset 28, so this must equal the cipher's nonce
// size.
static_assert(24 == crypto_aead_xchacha20poly1305_ietf_NPUBBYTES);

using HeaderBytes = std::array<std::uint8_t, kEnvelopeHeaderSize>;

// A derived key that wipes itself when it goes out of scope.
struct SecretKey {
    std::array<std::uint8_t, kKeySize> bytes{};
    SecretKey() = default;
    // Copying is deleted so the key bytes exist in one place and are wiped exactly once.
    SecretKey(const SecretKey&) = delete;
    SecretKey& operator=(const SecretKey&) = delete;
    ~SecretKey() { sodium_memzero(bytes.data(), bytes.size()); }
};

// Layout: magic at 0..3, version at 4, scheme at 5, memory in KiB little-endian at 6..9,
// iterations at 10, lanes at 11, salt from 12 and nonce from 28.
HeaderBytes write_header(const EnvelopeHeader& h) {
    HeaderBytes out{};
    std::ranges::copy(kMagic, out.begin());
    out[4] = h.version;
    out[5] = h.scheme;
    byte_order::store_le(out.data() + 6, h.memory_kib, 4);
    out[10] = h.iterations;
    out[11] = h.lanes;
    std::ranges::copy(h.salt, out.begin() + 12);
    std::ranges::copy(h.nonce, out.begin() + 28);
    return out;
}

// Indexes straight up to the end of the nonce, so callers must first check the size with
// is_protected.
EnvelopeHeader parse_header(ByteView bytes) {
    EnvelopeHeader h;
    h.version = bytes[4];
    h.scheme = bytes[5];
    h.memory_kib = static_cast<std::uint32_t>(byte_order::load_le(bytes.data() + 6, 4));
    h.iterations = bytes[10];
    h.lanes = bytes[11];
    std::copy_n(bytes.begin() + 12, h.salt.size(), h.salt.begin());
    std::copy_n(bytes.begin() + 28, h.nonce.size(), h.nonce.begin());
    return h;
}

// All bounds are inclusive. The values written when sealing (32768 KiB, 3 passes, 1 lane) lie
// inside them.
bool key_settings_acceptable(const EnvelopeHeader& h) {
    return h.lanes >= 1 && h.lanes <= kMaxLanes && h.iterations >= 1 && h.iterations <= kMaxIterations &&
           h.memory_kib >= kMinMemoryKib && h.memory_kib <= kMaxMemoryKib;
}

// Argon2id, version 0x13, over the password's UTF-8 bytes. Lanes are
// computed on the calling thread.
bool derive_key(std::string_view password, const EnvelopeHeader& h, SecretKey& key) {
    argon2_context ctx{};
    ctx.out = key.bytes.data();
    ctx.outlen = static_cast<std::uint32_t>(key.bytes.size());
    // Argon2 reads the password through a non-const pointer but does not
    // change it unless asked to clear it, which we do not.
    ctx.pwd = reinterpret_cast<std::uint8_t*>(const_cast<char*>(password.data()));
    ctx.pwdlen = static_cast<std::uint32_t>(password.size());
    // A local copy, because the Argon2 context takes a non-const salt pointer.
    std::array<std::uint8_t, 16> salt = h.salt;
    ctx.salt = salt.data();
    ctx.saltlen = static_cast<std::uint32_t>(salt.size());
    ctx.t_cost = h.iterations;
    ctx.m_cost = h.memory_kib;
    ctx.lanes = h.lanes;
    ctx.threads = 1;
    ctx.version = ARGON2_VERSION_13;
    ctx.flags = ARGON2_DEFAULT_FLAGS;
    // Any Argon2 failure, such as failing to allocate m_cost KiB, comes back as false. The callers
    // report it as out of memory.
    return argon2_ctx(&ctx, Argon2_id) == ARGON2_OK;
}

// Passwords are counted in Unicode scalar values; text that is not UTF-8 is
// no password at all.
std::optional<std::size_t> password_chars(std::string_view password) {
    if (!utf8::is_valid(as_bytes(password))) return std::nullopt;
    return utf8::count_chars(password);
}

// sodium_init returns 0 on first success and 1 when already initialized, so both count as ready.
// It must run before randombytes_buf.
bool random_ready() { return sodium_init() >= 0; }

}  // namespace

bool is_protected(ByteView bytes) {
    // Only the size and magic are checked here. unlock_payload checks version, scheme and key
    // settings.
    return bytes.size() >= kEnvelopeMinSize && std::equal(kMagic.begin(), kMagic.end(), bytes.begin());
}

Result<EnvelopeHeader> read_envelope_header(ByteView envelope) {
    if (!is_protected(envelope))
        return fail(CoreError::crypto("not a password-protected payload", ErrorCategory::DamagedInput));
    // Returns the header as stored, with version and settings unchecked.
    return parse_header(envelope);
}

bool password_long_enough(std::string_view password) {
    const auto chars = password_chars(password);
    // Text that is not valid UTF-8 counts as too short.
    return chars && *chars >= kMinPasswordChars;
}

Result<Bytes> lock_payload(ByteView pack, std::string_view password) {
    const auto chars = password_chars(password);
    if (!chars) return fail(CoreError::crypto("password is not valid UTF-8", ErrorCategory::Refused));
    // The password checks come first, so a refused password costs no randomness and no key
    // derivation.
    if (*chars < kMinPasswordChars) return fail(CoreError::crypto("password is too short", ErrorCategory::Refused));

    EnvelopeHeader header{.version = kVersion,
                          .scheme = kSchemeArgon2idXChaCha,
                          .memory_kib = kMemoryKib,
                          .iterations = kIterations,
                          .lanes = kLanes};
    if (!random_ready()) return fail(CoreError::crypto("no randomness", ErrorCategory::Unsupported));
    // A fresh salt and nonce for each seal, so sealing the same pack twice with one password gives
    // different keys and ciphertexts.
    randombytes_buf(header.salt.data(), header.salt.size());
    randombytes_buf(header.nonce.data(), header.nonce.size());
    // Serialized before encryption, because these exact bytes are the associated data that the tag
    // covers.
    const HeaderBytes header_bytes = write_header(header);

    SecretKey key;
    if (!derive_key(password, header, key))
        return fail(CoreError::crypto("key derivation failed", ErrorCategory::OutOfMemory));

    Bytes out;
    try {
        // Room for the header, then ciphertext as long as the pack, then the tag.
        out.resize(kEnvelopeHeaderSize + pack.size() + kEnvelopeTagSize);
    } catch (const std::bad_alloc&) {
        return fail(CoreError::out_of_memory());
    }
    std::ranges::copy(header_bytes, out.begin());
    unsigned long long sealed_len = 0;
    // Encrypts straight into the envelope after the header. A sealed length other than pack plus
    // tag is treated as failure.
    if (crypto_aead_xchacha20poly1305_ietf_encrypt(out.data() + kEnvelopeHeaderSize, &sealed_len, pack.data(),
                                                   pack.size(), header_bytes.data(), header_bytes.size(), nullptr,
                                                   header.nonce.data(), key.bytes.data()) != 0 ||
        sealed_len != pack.size() + kEnvelopeTagSize) {
        return fail(CoreError::crypto("encrypt failed", ErrorCategory::Unsupported));
    }
    return out;
}

Result<Bytes> unlock_payload(ByteView envelope, std::string_view password) {
    if (!is_protected(envelope))
        return fail(CoreError::crypto("not a password-protected payload", ErrorCategory::DamagedInput));
    const EnvelopeHeader header = parse_header(envelope);
    // Checked before the key settings, so an envelope in a newer format gets the update message
    // rather than a settings complaint.
    if (header.version != kVersion || header.scheme != kSchemeArgon2idXChaCha) {
        return fail(CoreError::crypto("made by a newer Glintpost; update this app", ErrorCategory::Unsupported));
    }
    // Checked before derive_key, which would otherwise spend whatever memory and passes the header
    // names.
    if (!key_settings_acceptable(header))
        return fail(CoreError::crypto("unsafe key settings", ErrorCategory::DamagedInput));
    // No envelope can have been sealed under bytes that are not UTF-8.
    if (!password_chars(password)) return fail(CoreError::wrong_password());

    SecretKey key;
    if (!derive_key(password, header, key))
        return fail(CoreError::crypto("key derivation failed", ErrorCategory::OutOfMemory));

    // Everything after the header is ciphertext followed by its tag.
    const ByteView sealed = envelope.subspan(kEnvelopeHeaderSize);
    Bytes pack;
    try {
        pack.resize(sealed.size() - kEnvelopeTagSize);
    } catch (const std::bad_alloc&) {
        return fail(CoreError::out_of_memory());
    }
    unsigned long long pack_len = 0;
    // The associated data is the header exactly as it sits in the envelope, so any altered header
    // byte fails authentication here.
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(pack.data(), &pack_len, nullptr, sealed.data(), sealed.size(),
                                                   envelope.data(), kEnvelopeHeaderSize, header.nonce.data(),
                                                   key.bytes.data()) != 0) {
        // Whatever decryption may have written is wiped first. A wrong password and a tampered
        // envelope look the same here, and both are reported as a wrong password.
        sodium_memzero(pack.data(), pack.size());
        return fail(CoreError::wrong_password());
    }
    // On success pack_len is the ciphertext length minus the tag, which is the size already
    // reserved.
    pack.resize(pack_len);
    return pack;
}

}  // namespace glint::lock
