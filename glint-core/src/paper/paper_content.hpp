#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "glint/qr/qr_code.hpp"
#include "paper/pdf_file.hpp"

namespace glint::paper {

// What the page says around its codes, already decided by the caller.
struct PaperTexts {
    std::string title;  // printed shortened to 80 characters
    std::vector<std::string> lines;  // at most 3 printed, each shortened to 110
    std::string printed_date;  // may be empty
    bool protected_page = false;  // adds the password line
    std::uint32_t tolerance = 0;  // codes that may be damaged or missing
};

// The page's content stream: heading, title, description, count line, the
// code grid as filled run-length rectangles with labels, instructions and
// footer.
std::string write_paper_content(PageSize page, const PaperTexts& texts, std::span<const qr::QrSymbol> codes);

}  // namespace glint::paper
