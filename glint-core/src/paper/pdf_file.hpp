#pragma once

#include <string_view>

#include "glint/base/bytes.hpp"
#include "glint/base/core_error.hpp"

namespace glint::paper {

// Page sizes in points (72 per inch).
struct PageSize {
    double width = 0;
    double height = 0;
};
inline constexpr PageSize kPageA4{595.28, 841.89};
inline constexpr PageSize kPageLetter{612.0, 792.0};

// A single-page PDF 1.4 file: catalog, pages, the page, its content stream
// (deflated at level 9), the two fonts and the document information, then
// the cross-reference table and trailer.
Result<Bytes> write_pdf_file(PageSize page, std::string_view content_stream);

}  // namespace glint::paper
