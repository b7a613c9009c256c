/*
 * Checks what make_paper_pdf returns and draws for payloads of several lengths: code and damage
 * counts, the grid the code labels form, refusals at the size limits, fingerprint cutting, how
 * titles are printed, what a password-protected payload hides, the media box of each paper size
 * and a full page checked by qpdf. The helpers build repeatable payloads and inflate the page's
 * content stream through paper_pdf_reading, so each test asserts on the drawing operators as text.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "glint/lock/envelope.hpp"
#include "glint/paper/paper_layout.hpp"
#include "glint/paper/paper_page.hpp"
#include "paper_pdf_reading.hpp"

namespace glint::paper {
namespace {

// Builds n repeatable bytes with a 13/17/5 xorshift whose state starts from the seed times a
// constant plus one; each byte is the low 8 bits of the state after a step, so the same n and seed
// always give the same payload.
Bytes payload_of(std::size_t n, std::uint32_t seed = 1) {
    Bytes b(n);
    std::uint32_t x = seed * 2654435761u + 1;
    for (auto& byte : b) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        byte = static_cast<std::uint8_t>(x);
    }
    return b;
}

// A missing content stream is recorded as a test failure, and the empty string returned makes the
// later finds fail instead of crashing.
std::string content_of(const PaperResult& page) {
    auto content = content_stream_of(page.pdf);
    EXPECT_TRUE(content.has_value());
    return content.value_or("");
}

// Label positions "i/N" of the codes, in label order.
std::vector<std::pair<double, double>> label_positions(const std::string& content) {
    std::vector<std::pair<double, double>> out;
    // Matches each label drawn in font F1 at 6.5 points and captures x, y, index and total; only x
    // and y are kept.
    static const std::regex label(R"(BT /F1 6\.5 Tf ([0-9.]+) ([0-9.]+) Td \((\d+)/(\d+)\) Tj ET)");
    for (std::sregex_iterator it(content.begin(), content.end(), label), end; it != end; ++it) {
        out.emplace_back(std::stod((*it)[1]), std::stod((*it)[2]));
    }
    return out;
}

TEST(PaperPage, WorkedExamples) {
    struct Case {
        std::size_t n;
        std::uint32_t codes, tolerance, columns, rows;
    };
    // Each row gives the length, the expected codes and tolerance, and the grid; for example 9072
    // bytes give 20 codes on 4 columns and 5 rows, and 100 bytes give 7 codes on 3 by 3.
    const Case cases[] = {
        {100, 7, 2, 3, 3}, {1, 7, 2, 3, 3}, {700, 8, 2, 3, 3}, {5000, 14, 2, 4, 4}, {9072, 20, 4, 4, 5}};
    for (const Case& c : cases) {
        auto page = make_paper_pdf(payload_of(c.n), PaperInfo{.title = "Example"});
        ASSERT_TRUE(page.has_value()) << page.error().message();
        EXPECT_EQ(page->codes, c.codes) << c.n;
        // The count the send screen shows before the page is made.
        EXPECT_EQ(paper_code_estimate(c.n), page->codes) << c.n;
        EXPECT_EQ(page->tolerance, c.tolerance) << c.n;
        EXPECT_FALSE(page->protected_page);
        const std::string content = content_of(*page);
        EXPECT_NE(content.find(std::to_string(c.codes) + " codes. Any " + std::to_string(c.tolerance) +
                               " may be damaged or missing."),
                  std::string::npos)
            << c.n;
        const auto labels = label_positions(content);
        ASSERT_EQ(labels.size(), c.codes);
        // Labels in one column share their x exactly and those in one row share their y, so the
        // distinct values count columns and rows even when the last row is partly filled.
        std::set<double> xs, ys;
        for (auto [x, y] : labels) {
            xs.insert(x);
            ys.insert(y);
        }
        EXPECT_EQ(xs.size(), c.columns) << c.n;
        EXPECT_EQ(ys.size(), c.rows) << c.n;
        EXPECT_EQ(std::count(content.begin(), content.end(), '\n') > 0, true);
    }
}

TEST(PaperPage, RefusesWhatDoesNotFit) {
    // 9073 is one byte over the 9072 cap, and an empty payload is refused for a different reason.
    EXPECT_EQ(make_paper_pdf(payload_of(9073), {}).error(), CoreError::payload_exceeds_cap(9073, 9072));
    EXPECT_EQ(make_paper_pdf(Bytes{}, {}).error(), CoreError::invalid_pack("nothing to print"));
}

TEST(PaperPage, FingerprintIsTheStartOfTheDescribedOne) {
    const Bytes bytes = payload_of(300);
    // A 64-character fingerprint is given; the page keeps only its first 16 characters, and
    // without one the field stays empty.
    auto page = make_paper_pdf(bytes, {.fingerprint = std::string(48, 'a') + std::string(16, 'b')});
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(page->fingerprint, std::string(16, 'a'));
    auto unknown = make_paper_pdf(bytes, {});
    ASSERT_TRUE(unknown.has_value());
    EXPECT_EQ(unknown->fingerprint, "");
}

TEST(PaperPage, TitlesAsPrinted) {
    struct Case {
        std::string title;
        std::string printed;
    };
    // Titles are printed inside PDF string parentheses: an empty title becomes a placeholder, 81
    // characters are cut to 77 plus an ellipsis, and each multibyte character here becomes one
    // plain character.
    const Case cases[] = {
        {"", "(Untitled)"},
        {std::string(81, 'T'), "(" + std::string(77, 'T') + "...)"},
        {"Plan \xE2\x80\x94 v2", "(Plan - v2)"},
        {"\xE4\xB8\xAD notes", "(? notes)"},
    };
    for (const Case& c : cases) {
        auto page = make_paper_pdf(payload_of(50), PaperInfo{.title = c.title, .lines = {"a line"}});
        ASSERT_TRUE(page.has_value());
        const std::string content = content_of(*page);
        // The title is drawn in font F2 at 11 points at a fixed position near the top left.
        EXPECT_NE(content.find("BT /F2 11.0 Tf 53.86 770.20 Td " + c.printed + " Tj ET\n"), std::string::npos)
            << c.title;
        EXPECT_NE(content.find("(a line)"), std::string::npos);
    }
}

TEST(PaperPage, ProtectedEnvelopePrintsNoDescription) {
    // lock_payload wraps the payload in a password envelope, which make_paper_pdf recognises on
    // its own and marks protected_page.
    const Bytes envelope = lock::lock_payload(payload_of(400), "paper password").value();
    auto page = make_paper_pdf(
        envelope, PaperInfo{.title = "Secret plans", .lines = {"plans.txt, 400 B"}, .printed_date = "2026-12-15"});
    ASSERT_TRUE(page.has_value());
    EXPECT_TRUE(page->protected_page);
    const std::string content = content_of(*page);
    EXPECT_NE(content.find("(Protected with a password)"), std::string::npos);
    EXPECT_EQ(content.find("Secret"), std::string::npos);
    EXPECT_EQ(content.find("plans.txt"), std::string::npos);
    // The status line ends with the printed date, and the next operator is the password notice in
    // F2 at 10 points, 28 points below the title; neither the title nor the description lines
    // appear.
    EXPECT_NE(content.find("may be damaged or missing.  Printed 2026-12-15) Tj ET\n"
                           "BT /F2 10.0 Tf 53.86 742.20 Td (Password protected. You need the password to open it.)"),
              std::string::npos);
}

TEST(PaperPage, PaperSizes) {
    for (auto [letter, box] :
         {std::pair{true, "/MediaBox [0 0 612.00 792.00]"}, std::pair{false, "/MediaBox [0 0 595.28 841.89]"}}) {
        auto page = make_paper_pdf(payload_of(100), PaperInfo{.letter = letter});
        ASSERT_TRUE(page.has_value());
        EXPECT_NE(std::string(page->pdf.begin(), page->pdf.end()).find(box), std::string::npos);
    }
}

TEST(PaperPage, LargestPagePassesAnIndependentChecker) {
    // Skipped when qpdf is not installed; the full 9072-byte page and a title holding parentheses
    // and a backslash test string escaping on both paper sizes.
    if (!have_tool("qpdf")) GTEST_SKIP() << "qpdf is not installed";
    for (bool letter : {false, true}) {
        auto page = make_paper_pdf(payload_of(9072), PaperInfo{.title = "Full (page) \\ test",
                                                               .lines = {"one", "two", "three"},
                                                               .printed_date = "2026-12-15",
                                                               .letter = letter});
        ASSERT_TRUE(page.has_value());
        expect_qpdf_accepts(page->pdf);
    }
}

}  // namespace
}  // namespace glint::paper
