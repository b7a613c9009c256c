/*
 * Checks the page content that write_paper_content builds from a page size, the printed texts and
 * a list of QR symbols, by searching the output for exact text and rectangle operators with
 * coordinates in points. symbol_from_rows builds small symbols from strings. The expected numbers
 * are worked out by hand from the margins, grid cell and module size, so a change in the layout
 * arithmetic shows up here. The last test reads positions back out of the output with regular
 * expressions to check that labels keep clear of the codes.
 */
#include <gtest/gtest.h>

#include <regex>

#include "paper/paper_content.hpp"

namespace glint::paper {
namespace {

// Rows are read top to bottom and left to right into one row-major list, with '#' dark. Width is
// the row count, so each row must be as long as there are rows.
qr::QrSymbol symbol_from_rows(std::initializer_list<const char*> rows) {
    qr::QrSymbol code;
    code.width = static_cast<std::uint32_t>(rows.size());
    for (const char* row : rows) {
        for (const char* c = row; *c; ++c) code.modules.push_back(*c == '#' ? 1 : 0);
    }
    return code;
}

std::size_t count_of(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    // Searching again from pos + 1 counts overlapping matches too.
    for (auto pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++n;
    return n;
}

TEST(PaperContent, DarkRunsBecomeOverlappingRectangles) {
    // Two codes of 2 modules: cell 100 on A4 puts 10 points per module
    // (100 / (2 + 8)). The grid top sits 10 below the count line.
    const qr::QrSymbol code = symbol_from_rows({"##", "#."});
    PaperTexts texts{.title = "T", .lines = {}, .printed_date = "", .protected_page = false, .tolerance = 2};
    const std::vector<qr::QrSymbol> codes(1, code);
    const std::string content = write_paper_content(kPageA4, texts, codes);
    // y0 = 841.89 - 39.68504 = 802.20496; count line at y0 - 45; grid top 10 lower.
    const double left = (595.28 - 487.55908) / 2;
    const double top = 802.20496 - 45 - 10;
    const double cell = 215.43307;  // one code: capped cell
    // x is one module of the capped cell.
    const double x = cell / 10;
    char expected[256];
    // Row one (##) is a single run two modules wide, row two (#.) one module; both start four
    // quiet modules in, one module lower per row. Each rectangle is 0.02 wider, 0.04 taller and
    // starts 0.02 lower, so neighbours overlap without a hairline gap, and one f fills both.
    std::snprintf(expected, sizeof expected, "%.2f %.2f %.2f %.2f re\n%.2f %.2f %.2f %.2f re\nf\n", left + 4 * x,
                  top - 5 * x - 0.02, 2 * x + 0.02, x + 0.04, left + 4 * x, top - 6 * x - 0.02, x + 0.02, x + 0.04);
    EXPECT_NE(content.find(expected), std::string::npos) << content;
    char label[128];
    // The 1/1 label starts at the code's left edge, 1 point above the cell's bottom.
    std::snprintf(label, sizeof label, "BT /F1 6.5 Tf %.2f %.2f Td (1/1) Tj ET\n", left + 4 * x, top - cell + 1);
    EXPECT_NE(content.find(label), std::string::npos);
}

TEST(PaperContent, TextsInOrderAndPlace) {
    const qr::QrSymbol code = symbol_from_rows({"#.#", ".#.", "#.#"});
    const std::vector<qr::QrSymbol> codes(7, code);
    // The em dash comes out as a plain hyphen and the parentheses are escaped with backslashes
    // inside the PDF string.
    PaperTexts texts{.title = "Notes \xE2\x80\x94 (draft)",
                     .lines = {"one", "two", "three", "four"},
                     .printed_date = "2026-12-15",
                     .protected_page = false,
                     .tolerance = 2};
    const std::string content = write_paper_content(kPageLetter, texts, codes);
    // Letter: left = (612 - 487.55908) / 2 = 62.22; y0 = 752.31496.
    const std::string expected_head =
        "BT /F2 15.0 Tf 62.22 737.31 Td (Glintpost paper copy) Tj ET\n"
        "BT /F2 11.0 Tf 62.22 720.31 Td (Notes - \\(draft\\)) Tj ET\n"
        "BT /F1 9.5 Tf 62.22 707.31 Td (one) Tj ET\n"
        "BT /F1 9.5 Tf 62.22 694.31 Td (two) Tj ET\n"
        "BT /F1 9.5 Tf 62.22 681.31 Td (three) Tj ET\n"
        "BT /F1 9.5 Tf 62.22 668.31 Td (7 codes. Any 2 may be damaged or missing.  Printed 2026-12-15) Tj ET\n"
        "0 g\n";
    EXPECT_EQ(content.substr(0, expected_head.size()), expected_head);
    // One fill per code, and each n/7 label exactly once.
    EXPECT_EQ(count_of(content, "\nf\n"), 7u);
    EXPECT_EQ(count_of(content, "(four)"), 0u);
    for (int i = 1; i <= 7; ++i) EXPECT_EQ(count_of(content, "(" + std::to_string(i) + "/7)"), 1u) << i;
    // 3 x 3 grid, cell = 487.55908 / 3 = 162.52; grid top 658.31; instructions
    // start at 658.31496 - 3 * 162.51969 - 16 = 154.76.
    EXPECT_NE(content.find("BT /F1 8.5 Tf 62.22 154.76 Td (To read it: open Glintpost on a phone or computer, "
                           "choose Receive and hold the camera) Tj ET\n"
                           "BT /F1 8.5 Tf 62.22 143.76 Td (10 to 20 cm from the page."),
              std::string::npos);
    EXPECT_NE(content.find("BT /F1 8.5 Tf 62.22 121.76 Td (for anything private, protect it with a password and "
                           "keep the password somewhere else.) Tj ET\n"),
              std::string::npos);
    // The footer is the last text drawn, 28.35 points above the page bottom.
    EXPECT_TRUE(content.ends_with("BT /F1 7.0 Tf 62.22 28.35 Td (Made with Glintpost by Corvane. " GLINT_MAKER_URL
                                  ") Tj ET\n"));
    // Third column of the third row: x = 62.22 + 2 * 162.52, bottom row label.
    EXPECT_NE(content.find("Td (7/7)"), std::string::npos);
}

TEST(PaperContent, ProtectedPageAddsThePasswordLine) {
    const qr::QrSymbol code = symbol_from_rows({"#"});
    const std::vector<qr::QrSymbol> codes(7, code);
    PaperTexts texts{
        .title = "Protected with a password", .lines = {}, .printed_date = "", .protected_page = true, .tolerance = 2};
    // No date is given, so the count line ends after the word missing, with no Printed part.
    const std::string content = write_paper_content(kPageA4, texts, codes);
    // A4: left 53.86, y0 802.20; count line at y0 - 45, password line 15 lower.
    EXPECT_NE(content.find("BT /F1 9.5 Tf 53.86 757.20 Td (7 codes. Any 2 may be damaged or missing.) Tj ET\n"
                           "BT /F2 10.0 Tf 53.86 742.20 Td (Password protected. You need the password to open it.) "
                           "Tj ET\n0 g\n"),
              std::string::npos)
        << content.substr(0, 400);
}

TEST(PaperContent, LongTitleAndLinesAreShortened) {
    const std::vector<qr::QrSymbol> codes(7, symbol_from_rows({"#"}));
    // An 81-character title becomes 77 characters and three dots, 80 in all; a 111-character line
    // becomes 107 and three dots.
    PaperTexts texts{.title = std::string(81, 'a'), .lines = {std::string(111, 'b')}, .tolerance = 2};
    const std::string content = write_paper_content(kPageA4, texts, codes);
    EXPECT_NE(content.find("(" + std::string(77, 'a') + "...)"), std::string::npos);
    EXPECT_NE(content.find("(" + std::string(107, 'b') + "...)"), std::string::npos);
}

TEST(PaperContent, LabelsStayClearOfTheCodes) {
    // 20 codes of version 20 (97 modules): the quiet zone is shallower than a
    // label, which then sits lower, a module clear of the code above it and
    // of the code below it.
    qr::QrSymbol code;
    code.width = 97;
    code.modules.assign(97 * 97, 1);
    const std::vector<qr::QrSymbol> codes(20, code);
    for (PageSize page : {kPageA4, kPageLetter}) {
        const std::string content = write_paper_content(page, PaperTexts{.title = "T", .tolerance = 4}, codes);
        static const std::regex label(R"(BT /F1 6\.5 Tf ([0-9.]+) ([0-9.]+) Td \((\d+)/20\) Tj ET)");
        static const std::regex first_rect(R"(([0-9.]+) ([0-9.]+) ([0-9.]+) ([0-9.]+) re\n)");
        std::vector<double> code_bottoms, code_tops, label_bottoms;
        double module = 0;
        // Codes are drawn after the 0 g that follows the texts, and each code's rectangles end at
        // the next f.
        std::size_t pos = content.find("0 g\n");
        for (int i = 0; i < 20; ++i) {
            const std::size_t end = content.find("f\n", pos);
            const std::string chunk = content.substr(pos, end - pos);
            std::smatch m;
            ASSERT_TRUE(std::regex_search(chunk, m, first_rect));
            // Every module is dark, so the first rectangle is a full row of 97; removing the 0.02
            // widening and dividing by 97 gives the module size.
            module = (std::stod(m[3]) - 0.02) / 97;  // a full dark row
            // The rectangle's y is the first row's bottom less 0.02, so adding 0.02 and one module
            // gives the top of the code.
            code_tops.push_back(std::stod(m[2]) + 0.02 + module);
            code_bottoms.push_back(code_tops.back() - 97 * module);
            // The label follows its code's fill within 80 characters.
            const std::string tail = content.substr(end, 80);
            ASSERT_TRUE(std::regex_search(tail, m, label));
            label_bottoms.push_back(std::stod(m[2]));
            pos = end + 2;
        }
        for (int i = 0; i < 20; ++i) {
            // Label top taken as the baseline plus 0.75 of the 6.5-point font size.
            const double label_top = label_bottoms[i] + 0.75 * 6.5;
            EXPECT_LE(label_top, code_bottoms[i] - module + 0.01) << i;
            if (i + 4 < 20) {
                // The code four places on is taken as the one directly below, four to a row; the
                // label must clear it by a module too.
                EXPECT_GE(label_bottoms[i], code_tops[i + 4] + module - 0.01) << i;
            }
        }
    }
}

}  // namespace
}  // namespace glint::paper
