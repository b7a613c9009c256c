#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace glint::paper {

// The two standard fonts of a paper page, both in WinAnsiEncoding.
enum class PdfFont { Regular, Bold };  // /F1 Helvetica, /F2 Helvetica-Bold

// Keeps text of at most `limit` characters (Unicode scalar values); longer
// text keeps its first limit − 3 followed by "...".
std::string shorten_text(std::string_view text, std::size_t limit);

// The body of a PDF string literal for UTF-8 text: "(", ")" and "\" escaped,
// printable ASCII kept, en and em dash as "-", right single quote as "'",
// Latin-1 letters as octal escapes, anything else (controls included) "?".
std::string pdf_string_body(std::string_view text);

// Appends one text operation: "BT /F1 9.5 Tf 52.00 700.00 Td (...) Tj ET\n".
void write_pdf_text(std::string& stream, PdfFont font, double size, double x, double y, std::string_view text);

}  // namespace glint::paper
