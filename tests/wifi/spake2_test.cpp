/*
 * Tests the SPAKE2 exchange behind the handshake. Known-answer tests fix the password scalar, the
 * transcript hash, both messages and the key. start_with_scalar takes a given secret so the output
 * is deterministic; start draws a fresh one. Other tests check fresh messages per run, different
 * keys for different passwords, and rejection of malformed peer messages. The last test checks
 * that keys agree with the python spake2 package, run as a child process and fed over two pipes.
 */
#include "glint/wifi/spake2.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "glint/base/hash.hpp"

namespace glint::wifi {
namespace {

// A decimal number as 32 little-endian bytes.
Spake2::Scalar scalar_from_decimal(std::string_view decimal) {
    // Builds the number by repeated multiply-by-ten-and-add over little-endian bytes, carrying
    // upward. For "300": 3, then 30, then 300, which stores 44 in byte 0 and carries 1 into byte 1
    // (256 + 44). The input must hold only decimal digits. Any carry past the 32nd byte is
    // dropped.
    Spake2::Scalar out;
    for (char digit : decimal) {
        unsigned carry = static_cast<unsigned>(digit - '0');
        for (auto& byte : out.bytes) {
            const unsigned value = byte * 10u + carry;
            byte = static_cast<std::uint8_t>(value & 0xFF);
            carry = value >> 8;
        }
    }
    return out;
}

// Two hex characters become one byte. A trailing odd character is ignored, and empty input gives
// an empty result.
Bytes from_hex(std::string_view hex) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    }
    return out;
}

// The identity pair for the known-answer and local tests. The interop test uses the handshake's
// own identities instead.
const Bytes id_a = {'i', 'd', 'A'};
const Bytes id_b = {'i', 'd', 'B'};

TEST(Spake2, PasswordScalarMatchesKnownAnswer) {
    const auto scalar = spake2_password_scalar(as_bytes("password"));
    EXPECT_EQ(
        scalar.bytes,
        scalar_from_decimal("3515301705789368674385125653994241092664323519848410154015274772661223168839").bytes);
}

TEST(Spake2, TranscriptHashMatchesKnownAnswer) {
    const std::string x(32, 'X'), y(32, 'Y'), k(32, 'K');
    const auto key =
        spake2_transcript_hash(as_bytes("pw"), as_bytes("idA"), as_bytes("idB"), as_bytes(x), as_bytes(y), as_bytes(k));
    // The inputs are fixed filler of 32 bytes each, so the expected value depends only on how the
    // hash lays out and digests them.
    EXPECT_EQ(to_hex(key.bytes), "d59d9ba920f7092565cec747b08d5b2e981d553ac32fde0f25e5b4a4cfca3efd");
}

TEST(Spake2, MessagesAndKeyMatchKnownAnswers) {
    // Fixed secret scalars make both messages and the resulting key reproducible.
    const auto a = Spake2::start_with_scalar(
        Spake2::Side::A, as_bytes("password"), id_a, id_b,
        scalar_from_decimal("2611694063369306139794446498317402240796898290761098242657700742213257926693"));
    const auto b = Spake2::start_with_scalar(
        Spake2::Side::B, as_bytes("password"), id_a, id_b,
        scalar_from_decimal("7002393159576182977806091886122272758628412261510164356026361256515836884383"));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(to_hex(a->message()), "416fc960df73c9cf8ed7198b0c9534e2e96a5984bfc5edc023fd24dacf371f2af9");
    EXPECT_EQ(to_hex(b->message()), "42354e97b88406922b1df4bea1d7870f17aed3dba7c720b313edae315b00959309");
    const auto key_a = a->finish(b->message());
    const auto key_b = b->finish(a->message());
    ASSERT_TRUE(key_a && key_b);
    EXPECT_EQ(to_hex(key_a->bytes), "712295de7219c675ddd31942184aa26e0a957cf216bc230d165b215047b520c1");
    // Each side finishes with the other's message, and both must reach the same key.
    EXPECT_EQ(key_a->bytes, key_b->bytes);
}

TEST(Spake2, DifferentPasswordsGiveDifferentKeys) {
    const auto a = Spake2::start(Spake2::Side::A, as_bytes("1234"), id_a, id_b);
    const auto b = Spake2::start(Spake2::Side::B, as_bytes("1235"), id_a, id_b);
    ASSERT_TRUE(a && b);
    // With different passwords, finish still succeeds on both sides; only the keys differ.
    EXPECT_NE(a->finish(b->message())->bytes, b->finish(a->message())->bytes);
}

TEST(Spake2, FreshSecretsGiveFreshMessages) {
    const auto first = Spake2::start(Spake2::Side::A, as_bytes("1234"), id_a, id_b);
    const auto second = Spake2::start(Spake2::Side::A, as_bytes("1234"), id_a, id_b);
    // The same inputs give different messages, so start picks a new random secret each call.
    EXPECT_NE(first->message(), second->message());
}

TEST(Spake2, RejectsMalformedPeerMessages) {
    const auto a = Spake2::start(Spake2::Side::A, as_bytes("1234"), id_a, id_b);
    const auto b = Spake2::start(Spake2::Side::B, as_bytes("1234"), id_a, id_b);
    ASSERT_TRUE(a && b);
    const Bytes good(b->message().begin(), b->message().end());

    // Replaces the side tag, the first byte of a message, and keeps the valid element.
    auto with_side = [&](std::uint8_t side) {
        Bytes m = good;
        m[0] = side;
        return m;
    };
    // Builds a message tagged 'B', the tag a side-A peer expects, around a given 32-byte element.
    auto with_element = [&](std::string_view hex) {
        Bytes m = from_hex(hex);
        m.insert(m.begin(), 'B');
        return m;
    };
    const Bytes identity = with_element("0100000000000000000000000000000000000000000000000000000000000000");
    // A point of order 8 (small order).
    const Bytes small_order = with_element("c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac037a");
    // y = 2 is not on the curve.
    const Bytes off_curve = with_element("0200000000000000000000000000000000000000000000000000000000000000");
    // Non-canonical encoding (y >= p).
    const Bytes non_canonical = with_element("edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f");
    // One byte short and one byte long, on either side of the valid length.
    Bytes short_message = good;
    short_message.pop_back();
    Bytes long_message = good;
    long_message.push_back(0);

    // Each malformed input, including a wrong tag and an empty message, must give the same "bad
    // handshake" error.
    const Bytes cases[] = {with_side('A'), with_side('C'), short_message, long_message, Bytes{},
                           identity,       small_order,    off_curve,     non_canonical};
    for (const Bytes& message : cases) {
        const auto key = a->finish(message);
        ASSERT_FALSE(key) << to_hex(message);
        EXPECT_EQ(key.error().message(), "fast: bad handshake");
    }
    // After all these failures a still finishes with the valid message, so a rejected finish
    // leaves its state usable.
    EXPECT_TRUE(a->finish(good));
}

// python3-spake2 as the other side, over two pipes: it prints its message,
// reads ours, and prints its key.
class PythonPeer {
public:
    // Forks a child whose stdin and stdout are pipe ends and runs the inline script with the side
    // and password as arguments. If pipe fails, the streams stay null and pid_ stays -1, so
    // read_line returns empty.
    PythonPeer(char side, const std::string& password) {
        const char* script =
            "import sys\n"
            "from spake2 import SPAKE2_A, SPAKE2_B\n"
            "cls = SPAKE2_A if sys.argv[1] == 'A' else SPAKE2_B\n"
            "s = cls(sys.argv[2].encode(), idA=b'glintpost-fetch', idB=b'glintpost-offer')\n"
            "print(s.start().hex(), flush=True)\n"
            "peer = bytes.fromhex(sys.stdin.readline().strip())\n"
            "print(s.finish(peer).hex(), flush=True)\n";
        int to_child[2], from_child[2];
        if (pipe(to_child) != 0 || pipe(from_child) != 0) return;
        pid_ = fork();
        // In the child: move the pipe ends onto stdin and stdout, then close the ends the parent
        // keeps.
        if (pid_ == 0) {
            dup2(to_child[0], 0);
            dup2(from_child[1], 1);
            close(to_child[1]);
            close(from_child[0]);
            const std::string side_text(1, side);
            execl("/usr/bin/python3", "python3", "-c", script, side_text.c_str(), password.c_str(), nullptr);
            // _exit keeps a child whose exec failed from going on to run the rest of the test
            // process.
            _exit(127);
        }
        // The parent closes the child's ends. This lets fgets see end-of-file once the child
        // exits.
        close(to_child[0]);
        close(from_child[1]);
        in_ = fdopen(to_child[1], "w");
        out_ = fdopen(from_child[0], "r");
    }
    // Closing the write stream first gives the child end-of-file on stdin. Only then is it waited
    // for, so a child still reading cannot hang the wait.
    ~PythonPeer() {
        if (in_) fclose(in_);
        if (out_) fclose(out_);
        if (pid_ > 0) waitpid(pid_, nullptr, 0);
    }
    // Returns one line with trailing newlines stripped, or empty on end-of-file or error. The
    // 256-byte buffer holds the 66 and 64 hex characters the script prints.
    std::string read_line() {
        char line[256] = {};
        if (!out_ || !fgets(line, sizeof line, out_)) return {};
        std::string text(line);
        while (!text.empty() && text.back() == '\n') text.pop_back();
        return text;
    }
    // Flushes at once so the child's readline gets the line without waiting for more output.
    void write_line(const std::string& text) {
        fprintf(in_, "%s\n", text.c_str());
        fflush(in_);
    }

private:
    pid_t pid_ = -1;
    FILE* in_ = nullptr;
    FILE* out_ = nullptr;
};

// Zero only when python3 runs and the spake2 import succeeds.
bool python_spake2_available() { return std::system("/usr/bin/python3 -c 'import spake2' >/dev/null 2>&1") == 0; }

TEST(Spake2, InteroperatesWithPythonSpake2InBothRoles) {
    if (!python_spake2_available()) GTEST_SKIP() << "python3-spake2 is not installed";
    struct Case {
        Spake2::Side ours;
        char theirs;
        const char* our_pin;
        const char* their_pin;
        bool keys_match;
    };
    // Both roles, each with a matching and a mismatched PIN. With a mismatch, our finish still
    // succeeds, but the keys must differ.
    const Case cases[] = {
        {Spake2::Side::A, 'B', "4821", "4821", true},
        {Spake2::Side::B, 'A', "4821", "4821", true},
        {Spake2::Side::A, 'B', "4821", "4822", false},
        {Spake2::Side::B, 'A', "0000", "9999", false},
    };
    for (const Case& c : cases) {
        PythonPeer peer(c.theirs, c.their_pin);
        auto ours =
            Spake2::start(c.ours, as_bytes(c.our_pin), as_bytes("glintpost-fetch"), as_bytes("glintpost-offer"));
        ASSERT_TRUE(ours);
        // The order follows the script: it prints its message, reads ours, then prints its key.
        const Bytes their_message = from_hex(peer.read_line());
        peer.write_line(to_hex(ours->message()));
        const std::string their_key = peer.read_line();
        const auto our_key = ours->finish(their_message);
        ASSERT_TRUE(our_key) << our_key.error().message();
        // Our key is compared as lowercase hex with the line the child printed.
        EXPECT_EQ(to_hex(our_key->bytes) == their_key, c.keys_match) << c.theirs << " " << their_key;
    }
}

}  // namespace
}  // namespace glint::wifi
