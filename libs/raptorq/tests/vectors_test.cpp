// Known answers made by an independent implementation: every repair symbol
// must match byte for byte, and each object must decode from them.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "raptorq/raptorq.hpp"
#include "test_util.hpp"

namespace raptorq {
namespace {

// One repair symbol from the vector file: its block number, its ESI and the bytes an encoder must
// give for it.
struct RepairVector {
    std::uint8_t sbn;
    std::uint32_t esi;
    std::vector<std::uint8_t> bytes;
};

// One CASE line together with the BLOCK and R lines after it. oti holds the expected 12 OTI bytes,
// z, n and al the expected parameters, and blocks the expected K of each block.
struct VectorCase {
    std::uint64_t f = 0;
    std::uint16_t t = 0;
    std::vector<std::uint8_t> oti;
    unsigned z = 0, n = 0, al = 0;
    std::vector<std::pair<std::uint8_t, std::uint32_t>> blocks;  // sbn, K
    std::vector<RepairVector> repairs;
};

// Each two hex digits make one byte. A trailing odd digit is dropped, because a pair needs i + 1
// within the string; a non-hex pair makes stoul throw.
std::vector<std::uint8_t> from_hex(const std::string& s) {
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i + 1 < s.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoul(s.substr(i, 2), nullptr, 16)));
    return out;
}

// Fields look like key=value.
std::string field(std::istringstream& in, const std::string& key) {
    std::string tok;
    in >> tok;
    // A wrong key fails the test, but the token's tail is still returned; a token shorter than
    // key= makes substr throw.
    EXPECT_EQ(tok.substr(0, key.size() + 1), key + "=");
    return tok.substr(key.size() + 1);
}

std::vector<VectorCase> load_vectors() {
    // The folder comes from the RAPTORQ_TEST_DATA_DIR macro. A missing file leaves no cases, which
    // FileHoldsSeveralCases then reports.
    std::ifstream file(std::string(RAPTORQ_TEST_DATA_DIR) + "/raptorq-vectors.txt");
    EXPECT_TRUE(file.good());
    std::vector<VectorCase> cases;
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream in(line);
        std::string kind;
        in >> kind;
        // CASE starts a case, while BLOCK and R lines add to the last case, so each must follow a
        // CASE line. Lines with any other first word are skipped.
        if (kind == "CASE") {
            VectorCase c;
            c.f = std::stoull(field(in, "F"));
            c.t = static_cast<std::uint16_t>(std::stoul(field(in, "T")));
            c.oti = from_hex(field(in, "oti"));
            c.z = std::stoul(field(in, "Z"));
            c.n = std::stoul(field(in, "N"));
            c.al = std::stoul(field(in, "Al"));
            cases.push_back(std::move(c));
        } else if (kind == "BLOCK") {
            const auto sbn = static_cast<std::uint8_t>(std::stoul(field(in, "sbn")));
            cases.back().blocks.emplace_back(sbn, std::stoul(field(in, "K")));
        } else if (kind == "R") {
            RepairVector r;
            r.sbn = static_cast<std::uint8_t>(std::stoul(field(in, "sbn")));
            r.esi = std::stoul(field(in, "esi"));
            std::string hex;
            in >> hex;
            r.bytes = from_hex(hex);
            cases.back().repairs.push_back(std::move(r));
        }
    }
    return cases;
}

// Al and sub-symbol size are 1 for symbols under 64 bytes and 8 otherwise, as in the library's
// other tests.
Oti glint_oti(std::uint64_t f, std::uint16_t t) {
    const bool small = t < 64;
    return make_oti(f, t, small ? 1 : 8, small ? 1 : 8, 10485760).value();
}

TEST(KnownAnswers, FileHoldsSeveralCases) {
    const auto cases = load_vectors();
    ASSERT_GE(cases.size(), 6u);
    for (const auto& c : cases) {
        EXPECT_FALSE(c.blocks.empty());
        EXPECT_FALSE(c.repairs.empty());
    }
}

TEST(KnownAnswers, ParametersAndOtiBytesMatch) {
    for (const auto& c : load_vectors()) {
        SCOPED_TRACE("F=" + std::to_string(c.f) + " T=" + std::to_string(c.t));
        const Oti oti = glint_oti(c.f, c.t);
        const auto bytes = oti.serialize();
        // The OTI derived here from F and T alone must match the bytes the independent
        // implementation wrote.
        EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), c.oti);
        EXPECT_EQ(oti.source_blocks, c.z);
        EXPECT_EQ(oti.sub_blocks, c.n);
        EXPECT_EQ(oti.alignment, c.al);
        EXPECT_EQ(parse_oti(c.oti).value(), oti);
        const auto payload = testing::xorshift_payload(c.f);
        Encoder enc(payload, oti);
        for (auto [sbn, k] : c.blocks) EXPECT_EQ(enc.source_symbols(sbn), k);
    }
}

TEST(KnownAnswers, RepairSymbolsMatchByteForByte) {
    for (const auto& c : load_vectors()) {
        SCOPED_TRACE("F=" + std::to_string(c.f) + " T=" + std::to_string(c.t));
        const auto payload = testing::xorshift_payload(c.f);
        // The encoder is built from the file's OTI bytes, so symbol bytes are compared even if
        // derivation were to disagree.
        Encoder enc(payload, parse_oti(c.oti).value());
        for (const auto& r : c.repairs) {
            SCOPED_TRACE("esi=" + std::to_string(r.esi));
            EXPECT_EQ(enc.symbol(r.sbn, r.esi), r.bytes);
        }
    }
}

TEST(KnownAnswers, ObjectsDecodeFromTheRepairSymbols) {
    for (const auto& c : load_vectors()) {
        SCOPED_TRACE("F=" + std::to_string(c.f) + " T=" + std::to_string(c.t));
        const auto payload = testing::xorshift_payload(c.f);
        const Oti oti = parse_oti(c.oti).value();
        Encoder enc(payload, oti);
        auto dec = Decoder::create(c.oti).value();
        // Repair symbols go in first. The loop below then adds source symbols from ESI K - 1
        // downwards and stops as soon as block_decoded holds.
        for (const auto& r : c.repairs) EXPECT_NE(dec.add_symbol(r.sbn, r.esi, r.bytes), Decoder::Accept::Rejected);
        // Then source symbols from the end, as few as needed.
        for (auto [sbn, k] : c.blocks)
            for (std::uint32_t esi = k; esi-- > 0 && !dec.block_decoded(sbn);)
                dec.add_symbol(sbn, esi, enc.symbol(sbn, esi));
        ASSERT_TRUE(dec.is_complete());
        EXPECT_EQ(dec.take_object().value(), payload);
    }
}

}  // namespace
}  // namespace raptorq
