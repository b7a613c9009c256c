/*
 * Turns UTF-8 text into PDF text operations. shorten_text caps the length, pdf_string_body maps
 * each character onto what a WinAnsi Helvetica string literal can show, and write_pdf_text wraps
 * the result in one BT … ET block at a given font, size and position.
 */
#include "paper/pdf_text.hpp"

#include <fmt/format.h>

#include "glint/base/utf8_text.hpp"

namespace glint::paper {

std::string shorten_text(std::string_view utf8_text, std::size_t limit) {
    std::string text = utf8::lossy(utf8_text);
    if (utf8::count_chars(text) <= limit) return text;
    // 100 characters with a limit of 80 keep the first 77 plus "..."; a limit under 3 keeps only
    // "...".
    const std::size_t keep = limit >= 3 ? limit - 3 : 0;
    return std::string(utf8::first_chars(text, keep)) + "...";
}

std::string pdf_string_body(std::string_view utf8_text) {
    std::string out;
    for (std::size_t pos = 0; pos < utf8_text.size();) {
        const char32_t c = utf8::next(utf8_text, pos);
        // An unescaped parenthesis or backslash would end or alter the string literal.
        if (c == U'(' || c == U')' || c == U'\\') {
            out.push_back('\\');
            out.push_back(static_cast<char>(c));
        } else if (c >= 32 && c <= 126) {
            out.push_back(static_cast<char>(c));
        } else if (c == 0x2013 || c == 0x2014) {
            out.push_back('-');
        } else if (c == 0x2019) {
            out.push_back('\'');
        } else if (c >= 160 && c <= 255) {
            // In 160–255 WinAnsi matches Latin-1, so the code point itself is the byte: é (233)
            // becomes \351.
            out += fmt::format("\\{:03o}", static_cast<unsigned>(c));
        } else {
            out.push_back('?');
        }
    }
    return out;
}

void write_pdf_text(std::string& stream, PdfFont font, double size, double x, double y, std::string_view text) {
    // F1 and F2 are the font names the page's /Resources bind to Helvetica and Helvetica-Bold.
    const char* name = font == PdfFont::Bold ? "F2" : "F1";
    fmt::format_to(std::back_inserter(stream), "BT /{} {:.1f} Tf {:.2f} {:.2f} Td ({}) Tj ET\n", name, size, x, y,
                   pdf_string_body(text));
}

}  // namespace glint::paper
