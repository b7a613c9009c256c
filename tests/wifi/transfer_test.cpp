/*
 * Drives offer and fetch over a connected session pair, and plays one side by hand where a test
 * needs exact control of the wire. The hand-built messages are a type byte followed by
 * little-endian fields. An offer (4) carries the total and the BLAKE3 digest, a resume (5) an
 * offset, and a chunk (6) an offset and its data; 7 ends the data and 8 is the receipt. A normal
 * exchange runs offer, resume, chunks, done and receipt. Each test checks the bytes on the wire,
 * the progress reported, what a fetch keeps for a later resume, and the exact error when one side
 * breaks the protocol or the disk lacks room.
 */
#include "glint/wifi/transfer.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <future>
#include <limits>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "session_pair.hpp"
#include "support/small_tmpfs.hpp"

namespace glint::wifi {
namespace {

using test::session_pair;

// Deterministic pseudo-random bytes: one linear congruential step per byte, keeping its top eight
// bits, so a given size and seed always give the same payload; tests that need two distinct
// payloads pass different seeds.
Bytes payload_of(std::size_t size, std::uint8_t seed = 1) {
    Bytes out(size);
    std::uint32_t x = seed * 2654435761u + 1;
    for (auto& b : out) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(x >> 24);
    }
    return out;
}

// Appends eight bytes, least significant first, the order get_u64 reads them back in; for example,
// 1000 becomes E8 03 followed by six zero bytes.
void put_u64(Bytes& out, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// An offer as the fetch side expects it: type 4, the total as eight bytes, then the digest, so 41
// bytes in all for a 32-byte BLAKE3 digest.
Bytes offer_message(std::uint64_t total, const Digest& hash) {
    Bytes out = {4};
    put_u64(out, total);
    out.insert(out.end(), hash.begin(), hash.end());
    return out;
}

// A chunk: type 6, its offset, then the data, so the data starts at byte 9, as the loops that take
// chunks apart assume.
Bytes chunk_message(std::uint64_t offset, ByteView data) {
    Bytes out = {6};
    put_u64(out, offset);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// A resume request: type 5 and the offset the fetch side already holds, nine bytes in all;
// OfferRefusesEveryFaultyFetchSide shows offer declines any other length.
Bytes resume_message(std::uint64_t offset) {
    Bytes out = {5};
    put_u64(out, offset);
    return out;
}

// Reads the first eight bytes of `in` as a little-endian value; `in` must hold at least eight
// bytes.
std::uint64_t get_u64(ByteView in) {
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i) value |= static_cast<std::uint64_t>(in[i]) << (8 * i);
    return value;
}

// On a failed receive this records a test failure and returns empty, so callers see an empty
// message instead of dereferencing an error.
Bytes received(FastSession& session) {
    const auto message = receive_message(session);
    EXPECT_TRUE(message) << message.error().message();
    return message ? Bytes(message->begin(), message->end()) : Bytes{};
}

// Where a chunk began and how many data bytes it held, compared as a whole against the expected
// split.
struct Chunk {
    std::uint64_t offset;
    std::size_t size;
    friend bool operator==(const Chunk&, const Chunk&) = default;
};

// What a fetch wrote into its spool file.
Bytes contents_of(const SpoolFile& file) {
    // Reads with no size limit; a failed read gives empty bytes, which then fails the comparison
    // with the payload.
    auto bytes = file.read_all(std::numeric_limits<std::uint64_t>::max());
    return bytes ? std::move(*bytes) : Bytes{};
}

TEST(Transfer, ChunksAreAtMostOneMebibyte) {
    struct Case {
        std::size_t size;
        std::vector<Chunk> chunks;
    };
    const Case cases[] = {
        {1, {{0, 1}}},
        {1'048'575, {{0, 1'048'575}}},
        {1'048'576, {{0, 1'048'576}}},
        {1'048'577, {{0, 1'048'576}, {1'048'576, 1}}},
        {3 * 1'048'576 + 5, {{0, 1'048'576}, {1'048'576, 1'048'576}, {2'097'152, 1'048'576}, {3'145'728, 5}}},
    };
    // Each case gets a new session pair, since offer ends only once this side sends the receipt.
    for (const Case& c : cases) {
        auto pair = session_pair();
        const Bytes payload = payload_of(c.size);
        std::vector<std::pair<std::uint64_t, std::uint64_t>> reports;
        // offer runs on its own thread because it blocks waiting for the resume and the receipt
        // that this thread, acting as the fetch side, sends.
        auto sender = std::async(std::launch::async, [&] {
            return offer(pair.a, payload,
                         [&](std::uint64_t done, std::uint64_t total) { reports.emplace_back(done, total); });
        });
        const Bytes offered = received(pair.b);
        EXPECT_EQ(offered, offer_message(c.size, blake3(payload)));
        ASSERT_TRUE(send_message(pair.b, resume_message(0)));
        std::vector<Chunk> chunks;
        Bytes joined;
        for (;;) {
            const Bytes message = received(pair.b);
            ASSERT_FALSE(message.empty());
            if (message[0] == 7) break;
            ASSERT_EQ(message[0], 6);
            // The data length is the message size minus the type byte and the eight-byte offset;
            // for 1'048'577 bytes this gives {0, 1'048'576} then {1'048'576, 1}.
            chunks.push_back({get_u64(ByteView(message).subspan(1)), message.size() - 9});
            joined.insert(joined.end(), message.begin() + 9, message.end());
        }
        // Without the receipt offer would not end with success.
        ASSERT_TRUE(send_message(pair.b, Bytes{8}));
        ASSERT_TRUE(sender.get());
        EXPECT_EQ(chunks, c.chunks) << c.size;
        EXPECT_EQ(joined, payload);
        // One progress report per chunk, the last one at the full size.
        ASSERT_EQ(reports.size(), c.chunks.size());
        EXPECT_EQ(reports.back().first, c.size);
        EXPECT_EQ(reports.back().second, c.size);
    }
}

TEST(Transfer, OfferAndFetchMoveThePayloadWhole) {
    // Sizes below, just above and well above one chunk.
    for (std::size_t size : {std::size_t{1}, std::size_t{1'048'577}, std::size_t{2'500'000}}) {
        auto pair = session_pair();
        const Bytes payload = payload_of(size, 7);
        auto sender = std::async(std::launch::async, [&] { return offer(pair.a, payload, {}); });
        // An empty kept makes fetch ask from offset zero.
        std::optional<FetchProgress> kept;
        std::uint64_t last_done = 0;
        const auto got = fetch(pair.b, kept, [&](std::uint64_t done, std::uint64_t) { last_done = done; });
        ASSERT_TRUE(got) << got.error().message();
        EXPECT_EQ(contents_of(*got), payload);
        // last_done reaches the size only if the final chunk was reported.
        EXPECT_EQ(last_done, size);
        EXPECT_TRUE(sender.get());
    }
}

// A fetch that got the first `held` bytes of `payload` before its connection broke.
std::optional<FetchProgress> interrupted_fetch(const Bytes& payload, std::size_t held) {
    auto pair = session_pair();
    std::optional<FetchProgress> kept;
    // fetch runs on its own thread while this thread plays the offer side by hand.
    auto receiver = std::async(std::launch::async, [&] { return fetch(pair.b, kept, {}); });
    EXPECT_TRUE(send_message(pair.a, offer_message(payload.size(), blake3(payload))));
    EXPECT_EQ(received(pair.a), resume_message(0));
    EXPECT_TRUE(send_message(pair.a, chunk_message(0, ByteView(payload).first(held))));
    (void)pair.a.socket.socket.close();
    // With the offer side closed mid-payload the fetch fails with an Io error and leaves what it
    // wrote in kept.
    const auto result = receiver.get();
    EXPECT_FALSE(result);
    EXPECT_EQ(result.error().kind(), CoreError::Kind::Io);
    return kept;
}

TEST(Transfer, ResumesFromTheKeptOffset) {
    const Bytes payload = payload_of(1'500'000, 3);
    auto kept = interrupted_fetch(payload, 1000);
    ASSERT_TRUE(kept);
    // kept records the 1000 bytes written before the break.
    EXPECT_EQ(kept->offset, 1000u);
    // The inode identifies the spool file, showing that the resumed fetch writes on in the same
    // file rather than into a new one.
    const auto inode_of = [](const SpoolFile& file) {
        struct stat info {};
        ::fstat(file.fd(), &info);
        return info.st_ino;
    };
    const ino_t spooled = inode_of(kept->file);

    auto pair = session_pair();
    std::vector<std::uint64_t> served;
    auto sender = std::async(std::launch::async, [&] {
        return offer(pair.a, payload, [&](std::uint64_t done, std::uint64_t) { served.push_back(done); });
    });
    // Passing the kept progress makes fetch ask to resume at 1000 instead of zero.
    const auto got = fetch(pair.b, kept, {});
    ASSERT_TRUE(got) << got.error().message();
    ASSERT_TRUE(sender.get());
    EXPECT_EQ(contents_of(*got), payload);
    EXPECT_EQ(inode_of(*got), spooled);  // the same file, continued
    // Only the rest went over the wire.
    EXPECT_EQ(served, (std::vector<std::uint64_t>{1000 + 1'048'576, 1'500'000}));
    // A finished fetch consumes kept, leaving nothing to resume.
    EXPECT_FALSE(kept);
}

// A receiver whose user stops, at the offer or after some chunks: the sender
// ends with the stop (not a broken connection it would wait to resume),
// whether it reads it between chunks or in place of the receipt, and the
// receiver keeps nothing.
TEST(Transfer, AStoppedFetchTellsTheSenderAndKeepsNothing) {
    // Five million bytes need five chunks, so every stop point falls before the end.
    const Bytes payload = payload_of(5'000'000, 6);
    struct Case {
        const char* when;
        std::uint64_t stop_after;  // bytes received before the stop
    };
    for (const Case c : {Case{"at the offer", 0}, Case{"after a chunk", 1'048'576}, Case{"after three", 3'145'728}}) {
        SCOPED_TRACE(c.when);
        auto pair = session_pair();
        // A zero stop point means the flag is already raised when the offer arrives.
        std::atomic<bool> cancel{c.stop_after == 0};
        auto sender = std::async(std::launch::async, [&] {
            auto served = offer(pair.a, payload, {});
            (void)pair.a.socket.socket.close();  // as the worker does, so the receiver need not linger
            return served;
        });
        std::optional<FetchProgress> kept;
        const auto got = fetch(pair.b, kept,
                               [&](std::uint64_t done, std::uint64_t) {
                                   // The progress callback raises the flag once the received bytes
                                   // reach the stop point, for example 3'145'728 after the third
                                   // chunk.
                                   if (done >= c.stop_after) cancel = true;
                               },
                               {.cancel = &cancel});
        ASSERT_FALSE(got);
        // The error is the user's cancel, not a broken connection.
        EXPECT_EQ(got.error(), CoreError::cancelled());
        // A stopped fetch drops its partial data instead of keeping it for a resume.
        EXPECT_FALSE(kept);
        const auto served = sender.get();
        ASSERT_FALSE(served);
        // receiver_stopped is the sender's error for a stop, as distinct from a broken connection.
        EXPECT_EQ(served.error(), receiver_stopped());
    }
}

// Between chunks the sender reads only Stop; anything else is a fault.
TEST(Transfer, OfferRefusesOtherMessagesBetweenChunks) {
    // Three million bytes need three chunks, so more remain after the first.
    const Bytes payload = payload_of(3'000'000, 8);
    auto pair = session_pair();
    auto sender = std::async(std::launch::async, [&] { return offer(pair.a, payload, {}); });
    // 41 bytes: type, eight-byte total and 32-byte digest.
    EXPECT_EQ(received(pair.b).size(), 41u);  // the offer
    ASSERT_TRUE(send_message(pair.b, resume_message(0)));
    // A receipt sent while chunks are still due is the wrong message between chunks.
    ASSERT_TRUE(send_message(pair.b, Bytes{8}));
    // The receipt is waiting before the first chunk is through, so only that one comes.
    EXPECT_EQ(received(pair.b).size(), 9u + 1'048'576u);
    const auto served = sender.get();
    ASSERT_FALSE(served);
    EXPECT_EQ(served.error(), CoreError::fast("unexpected fast message"));
}

TEST(Transfer, ADifferentPayloadRestartsFromZero) {
    const Bytes first = payload_of(600'000, 3);
    const Bytes second = payload_of(600'000, 4);
    // Keeps 1000 bytes of the first payload.
    auto kept = interrupted_fetch(first, 1000);
    ASSERT_TRUE(kept);

    auto pair = session_pair();
    auto fetcher = std::async(std::launch::async, [&] { return fetch(pair.b, kept, {}); });
    // The new offer carries a different digest, so the fetch asks from zero instead of resuming at
    // 1000.
    ASSERT_TRUE(send_message(pair.a, offer_message(second.size(), blake3(second))));
    EXPECT_EQ(received(pair.a), resume_message(0));
    // The whole second payload fits in one chunk under the one-mebibyte size.
    ASSERT_TRUE(send_message(pair.a, chunk_message(0, second)));
    ASSERT_TRUE(send_message(pair.a, Bytes{7}));
    EXPECT_EQ(received(pair.a), Bytes{8});
    const auto got = fetcher.get();
    ASSERT_TRUE(got) << got.error().message();
    EXPECT_EQ(contents_of(*got), second);
}

TEST(Transfer, FetchRefusesEveryFaultyOfferSide) {
    const Bytes payload = payload_of(100, 5);
    const Digest hash = blake3(payload);
    struct Case {
        const char* name;
        std::vector<Bytes> before_resume;  // messages up to and including the offer
        std::vector<Bytes> after_resume;
        std::string message;
    };
    // One byte beyond the 41-byte offer, which fetch must accept.
    Bytes long_offer = offer_message(100, hash);
    long_offer.push_back(0xEE);
    // One byte short, 40 bytes, which fetch must refuse.
    Bytes short_offer = offer_message(100, hash);
    short_offer.pop_back();
    // Cases with no after_resume fail before fetch asks to resume, so nothing more is sent to
    // them. The 50 + 51 bytes of the past-the-end case reach 101, one past the offered 100.
    const Case cases[] = {
        {"empty first message", {{}}, {}, "fast: expected offer"},
        {"resume instead of offer", {resume_message(0)}, {}, "fast: expected offer"},
        {"40-byte offer", {short_offer}, {}, "fast: expected offer"},
        {"offer over the cap",
         {offer_message(53'687'091'201, hash)},
         {},
         "payload exceeds cap (53687091201 > 53687091200 bytes)"},
        {"short chunk", {offer_message(100, hash)}, {Bytes{6, 0, 0, 0, 0, 0, 0, 0}}, "fast: short chunk"},
        {"chunk at offset 10",
         {offer_message(100, hash)},
         {chunk_message(10, ByteView(payload).subspan(10))},
         "fast: chunk out of order"},
        {"chunk repeated",
         {offer_message(100, hash)},
         {chunk_message(0, ByteView(payload).first(50)), chunk_message(0, ByteView(payload).first(50))},
         "fast: chunk out of order"},
        {"chunk one byte past the end",
         {offer_message(100, hash)},
         {chunk_message(0, ByteView(payload).first(50)), chunk_message(50, Bytes(51, 0))},
         "fast: chunk past end"},
        {"done after half",
         {offer_message(100, hash)},
         {chunk_message(0, ByteView(payload).first(50)), Bytes{7}},
         "fast: incomplete fast transfer"},
        {"done with a wrong hash",
         {offer_message(100, blake3(as_bytes("other")))},
         {chunk_message(0, payload), Bytes{7}},
         "fast: fast hash mismatch"},
        {"empty message", {offer_message(100, hash)}, {{}}, "fast: unexpected fast message"},
        {"unknown type", {offer_message(100, hash)}, {Bytes{9}}, "fast: unexpected fast message"},
        {"receipt from the offer side", {offer_message(100, hash)}, {Bytes{8}}, "fast: unexpected fast message"},
        // Not errors: extra offer bytes and empty chunks are accepted.
        {"extra offer bytes and an empty chunk",
         {long_offer},
         {chunk_message(0, {}), chunk_message(0, payload), chunk_message(100, {}), Bytes{7}},
         ""},
    };
    for (const Case& c : cases) {
        auto pair = session_pair();
        std::optional<FetchProgress> kept;
        auto fetcher = std::async(std::launch::async, [&] { return fetch(pair.b, kept, {}); });
        for (const Bytes& m : c.before_resume) ASSERT_TRUE(send_message(pair.a, m));
        // The resume is read only in cases that go past it, because refused offers never get one.
        if (!c.after_resume.empty()) {
            EXPECT_EQ(received(pair.a), resume_message(0)) << c.name;
            for (const Bytes& m : c.after_resume) ASSERT_TRUE(send_message(pair.a, m));
        }
        const auto result = fetcher.get();
        // An empty expected message marks the accepted case, whose fetch must also send the
        // receipt.
        if (c.message.empty()) {
            ASSERT_TRUE(result) << c.name << ": " << result.error().message();
            EXPECT_EQ(contents_of(*result), payload) << c.name;
            EXPECT_EQ(received(pair.a), Bytes{8});
        } else {
            ASSERT_FALSE(result) << c.name;
            EXPECT_EQ(result.error().message(), c.message) << c.name;
        }
    }
}

TEST(Transfer, OfferRefusesEveryFaultyFetchSide) {
    const Bytes payload = payload_of(3000, 6);
    struct Case {
        const char* name;
        Bytes answer;
        bool answer_done;  // what the fetch side sends after done (empty: hang up)
        Bytes after_done;
        std::string message;
    };
    // A resume one byte too long and, below, one byte too short; offer declines both, since only
    // the nine-byte form counts.
    Bytes long_resume = resume_message(0);
    long_resume.push_back(0);
    Bytes short_resume = resume_message(0);
    short_resume.pop_back();
    // The first four answers are not a nine-byte resume; offsets past the 3000-byte payload are
    // bad; after done only a receipt counts, and bytes after its type byte are ignored.
    const Case cases[] = {
        {"8-byte answer", short_resume, false, {}, "fast: peer declined"},
        {"10-byte answer", long_resume, false, {}, "fast: peer declined"},
        {"chunk as answer", chunk_message(0, {}), false, {}, "fast: peer declined"},
        {"empty answer", {}, false, {}, "fast: peer declined"},
        {"resume past the end", resume_message(3001), false, {}, "fast: bad resume offset"},
        {"resume far past the end", resume_message(~0ull), false, {}, "fast: bad resume offset"},
        {"empty after done", resume_message(0), true, {}, "io: no receipt"},
        {"resume after done", resume_message(2999), true, resume_message(0), "io: no receipt"},
        {"receipt", resume_message(0), true, Bytes{8}, ""},
        {"receipt with extra bytes", resume_message(3000), true, Bytes{8, 1, 2}, ""},
    };
    for (const Case& c : cases) {
        auto pair = session_pair();
        auto sender = std::async(std::launch::async, [&] { return offer(pair.a, payload, {}); });
        // Type 4 confirms the offer came first.
        EXPECT_EQ(received(pair.b)[0], 4) << c.name;
        ASSERT_TRUE(send_message(pair.b, c.answer));
        // Cases that reach done read the chunks, stopping at done or at the empty result of a
        // failed receive.
        if (c.answer_done) {
            for (;;) {
                const Bytes m = received(pair.b);
                if (m.empty() || m[0] == 7) break;
            }
            ASSERT_TRUE(send_message(pair.b, c.after_done));
        }
        const auto result = sender.get();
        if (c.message.empty()) {
            EXPECT_TRUE(result) << c.name << ": " << result.error().message();
        } else {
            ASSERT_FALSE(result) << c.name;
            EXPECT_EQ(result.error().message(), c.message) << c.name;
        }
    }
}

TEST(Transfer, ResumeAtTheEndGetsDoneAtOnce) {
    auto pair = session_pair();
    const Bytes payload = payload_of(500, 8);
    auto sender = std::async(std::launch::async, [&] { return offer(pair.a, payload, {}); });
    received(pair.b);
    // An offset equal to the 500-byte total leaves nothing to send.
    ASSERT_TRUE(send_message(pair.b, resume_message(500)));
    // So done follows at once, with no chunk before it.
    EXPECT_EQ(received(pair.b), Bytes{7});
    ASSERT_TRUE(send_message(pair.b, Bytes{8}));
    EXPECT_TRUE(sender.get());
}

TEST(Transfer, ALostReceiptStillCountsAsReceived) {
    auto pair = session_pair();
    const Bytes payload = payload_of(10, 9);
    std::optional<FetchProgress> kept;
    // All three messages are queued before fetch starts, so it can run on this thread.
    ASSERT_TRUE(send_message(pair.a, offer_message(10, blake3(payload))));
    ASSERT_TRUE(send_message(pair.a, chunk_message(0, payload)));
    ASSERT_TRUE(send_message(pair.a, Bytes{7}));
    (void)pair.a.socket.socket.close();
    // The offer side is already closed, so the receipt fetch sends after done cannot arrive; fetch
    // must still succeed because the data and done came first.
    const auto got = fetch(pair.b, kept, {});
    EXPECT_TRUE(got) << got.error().message();
}

// The receiving disk: an offer it has no room for is refused before the
// resume request; one that fills it on the way ends with the disk's error,
// removes the partial file and leaves nothing to resume.
TEST(Transfer, FetchRefusesOrEndsCleanlyWhenTheDiskIsFull) {
    // A 4 MiB disk.
    SmallTmpfs disk(4 << 20);
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here";
    // Free space before anything is written, compared against at the end.
    const std::uint64_t empty = disk.free_bytes();
    {
        auto pair = session_pair();
        std::optional<FetchProgress> kept;
        // An offer of kMaxFetchTotal passes the cap but cannot fit on 4 MiB, so fetch refuses it
        // before sending a resume.
        ASSERT_TRUE(send_message(pair.a, offer_message(kMaxFetchTotal, Digest{})));
        // fetch can run on this thread because the offer is already queued and no resume has to be
        // answered.
        const auto result = fetch(pair.b, kept, {}, {.spool_folder = disk.path()});
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message(),
                  fmt::format("io: not enough free space for 53687091200 bytes ({} bytes free)", empty));
        EXPECT_FALSE(kept);
    }
    {
        // 3 MiB fits in the 4 MiB that are free when the offer arrives.
        const Bytes payload = payload_of(3 << 20, 5);
        auto pair = session_pair();
        std::optional<FetchProgress> kept;
        auto fetcher =
            std::async(std::launch::async, [&] { return fetch(pair.b, kept, {}, {.spool_folder = disk.path()}); });
        ASSERT_TRUE(send_message(pair.a, offer_message(payload.size(), blake3(payload))));
        EXPECT_EQ(received(pair.a), resume_message(0));
        // Someone else takes half the room once the offer was accepted.
        std::ofstream(disk.path() / "filler", std::ios::binary) << std::string(2 << 20, 'x');
        // Sends 1 MiB chunks until a send fails; after 2 MiB of filler only about 2 MiB remain for
        // the 3 MiB payload, so a write fails along the way.
        for (std::size_t at = 0; at < payload.size(); at += 1 << 20) {
            if (!send_message(pair.a, chunk_message(at, ByteView(payload).subspan(at, 1 << 20)))) break;
        }
        const auto result = fetcher.get();
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message(), "io: No space left on device");
        EXPECT_FALSE(kept);
        // Only the filler is left on the disk: the partial payload is gone.
        EXPECT_EQ(disk.free_bytes(), empty - (2 << 20));
        // The sender hears no receipt: the connection ends.
        (void)pair.b.socket.socket.close();
        EXPECT_FALSE(receive_message(pair.a));
    }
}

// Room is asked where each byte will go before the sender sends: the spool,
// and the delivery folder (a kept copy in the configuration folder, an output)
// on its own disk, or twice on the spool's disk when they share it.
TEST(Transfer, FetchAsksForRoomOnTheSpoolAndTheDeliveryDisk) {
    // Disks of 4, 16 and 16 MiB; the two large ones are separate so that spool and delivery can
    // sit on different disks.
    SmallTmpfs small(4 << 20);
    SmallTmpfs large(16 << 20);
    SmallTmpfs other_large(16 << 20);
    if (!small.mounted() || !large.mounted() || !other_large.mounted()) {
        GTEST_SKIP() << "cannot mount a small tmpfs here";
    }
    // 9 MiB fits once on a 16 MiB disk, but not on the 4 MiB one and not twice on a single 16 MiB
    // disk (18 > 16).
    const std::uint64_t total = 9 << 20;
    struct Case {
        const char* what;
        const SmallTmpfs& spool;
        std::filesystem::path delivery;
        std::string refusal;  // empty: accepted
    };
    // The delivery refusal names the small disk's folder, not the deeper recent/item path it was
    // given.
    const Case cases[] = {
        {"no delivery, room for the spool", large, {}, ""},
        {"the delivery disk too small", large, small.path() / "recent" / "item",
         fmt::format("io: not enough free space for {} bytes in {} ({} bytes free)", total, small.path().string(),
                     small.free_bytes())},
        {"the spool disk too small", small, large.path(),
         fmt::format("io: not enough free space for {} bytes ({} bytes free)", total, small.free_bytes())},
        {"one disk for both, too small for twice", large, large.path() / "out",
         fmt::format("io: not enough free space for {} bytes ({} bytes free)", 2 * total, large.free_bytes())},
        {"two disks, room on each", large, other_large.path(), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto pair = session_pair();
        std::optional<FetchProgress> kept;
        // Each end closes its side when done, so that a wrong expectation
        // fails instead of waiting for the other forever.
        auto fetcher = std::async(std::launch::async, [&] {
            auto result = fetch(pair.b, kept, {}, {.spool_folder = c.spool.path(), .delivery_folder = c.delivery});
            (void)pair.b.socket.socket.close();
            return result;
        });
        ASSERT_TRUE(send_message(pair.a, offer_message(total, Digest{})));
        if (c.refusal.empty()) {
            // Accepted cases get as far as the resume request; closing then makes the fetch fail,
            // which is the expected end here.
            EXPECT_EQ(received(pair.a), resume_message(0));
            (void)pair.a.socket.socket.close();
            EXPECT_FALSE(fetcher.get());
            continue;
        }
        (void)pair.a.socket.socket.close();
        // Refused cases fail before any resume, whatever the offer side does next.
        const auto result = fetcher.get();
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message(), c.refusal);
        EXPECT_FALSE(kept);
    }
}

}  // namespace
}  // namespace glint::wifi
