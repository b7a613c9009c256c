#include "paper/pdf_text.hpp"

#include <fmt/format.h>

#include "unicode_scalars.hpp"

namespace glint {

std::string shorten_text(std::string_view utf8, std::size_t limit) {
    const std::u32string scalars = decode_utf8_lossy(utf8);
    if (scalars.size() <= limit) return encode_utf8(scalars);
    const std::size_t keep = limit >= 3 ? limit - 3 : 0;
    return encode_utf8(std::u32string_view(scalars).substr(0, keep)) + "...";
}

std::string pdf_string_body(std::string_view utf8) {
    std::string out;
    for (char32_t c : decode_utf8_lossy(utf8)) {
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
            out += fmt::format("\\{:03o}", static_cast<unsigned>(c));
        } else {
            out.push_back('?');
        }
    }
    return out;
}

void write_pdf_text(std::string& stream, PdfFont font, double size, double x, double y, std::string_view utf8) {
    const char* name = font == PdfFont::Bold ? "F2" : "F1";
    fmt::format_to(std::back_inserter(stream), "BT /{} {:.1f} Tf {:.2f} {:.2f} Td ({}) Tj ET\n", name, size, x, y,
                   pdf_string_body(utf8));
}

}  // namespace glint
