#include <gtest/gtest.h>

#include "paper/pdf_text.hpp"

namespace glint::paper {
namespace {

TEST(PdfText, ConvertsCharacterByCharacter) {
    const std::pair<std::string, std::string> cases[] = {
        {"Plain text 123", "Plain text 123"},
        {"(a) b\\c", "\\(a\\) b\\\\c"},
        {"Caf\xC3\xA9 \xC2\xA0|\xC3\xBF", "Caf\\351 \\240|\\377"},  // é, no-break space, ÿ
        {"a\xE2\x80\x93"
         "b\xE2\x80\x94"
         "c",
         "a-b-c"},  // en and em dash
        {"it\xE2\x80\x99s", "it's"},  // right single quote
        {"\xE4\xB8\xAD"
         "x",
         "?x"},  // a Chinese character
        {"\xF0\x9F\x98\x80", "?"},  // outside the BMP: one character
        {"line\nbreak\ttab\r\x7F", "line?break?tab??"},  // controls and DEL
        {"\xC2\x9F\xC2\x80", "??"},  // C1 controls (128..159)
        {"bad\xFF"
         "byte",
         "bad?byte"},  // not UTF-8
        {"~ !", "~ !"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(pdf_string_body(text), expected) << text;
}

TEST(PdfText, ShortensByCharacters) {
    const std::string eighty(80, 'x');
    const std::string eighty_one(81, 'y');
    EXPECT_EQ(shorten_text(eighty, 80), eighty);
    EXPECT_EQ(shorten_text(eighty_one, 80), std::string(77, 'y') + "...");
    EXPECT_EQ(shorten_text("", 80), "");
    // Multi-byte characters count once and are never cut in half.
    std::string wide;
    for (int i = 0; i < 81; ++i) wide += "\xC3\xA9";
    std::string kept;
    for (int i = 0; i < 77; ++i) kept += "\xC3\xA9";
    EXPECT_EQ(shorten_text(wide, 80), kept + "...");
    EXPECT_EQ(shorten_text(wide, 81), wide);
}

TEST(PdfText, WritesOneTextOperation) {
    std::string stream;
    write_pdf_text(stream, PdfFont::Bold, 15, 53.86, 787.2, "Glintpost (paper)");
    write_pdf_text(stream, PdfFont::Regular, 9.5, 0.005, 10, "x");
    EXPECT_EQ(stream,
              "BT /F2 15.0 Tf 53.86 787.20 Td (Glintpost \\(paper\\)) Tj ET\n"
              "BT /F1 9.5 Tf 0.01 10.00 Td (x) Tj ET\n");
}

}  // namespace
}  // namespace glint::paper
