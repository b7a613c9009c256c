/*
 * Builds the page's PDF content stream as text. write_heading places the heading block under the
 * top margin and returns its lowest baseline. write_paper_content starts the grid 10 points below
 * that baseline, and paper_grid sizes the grid from the code count and the space left. write_code
 * then draws each code in its cell, and the instructions and footer are printed last. All
 * positions are PDF points with y growing upward, so each step down the page subtracts from y.
 */
#include "paper/paper_content.hpp"

#include <algorithm>
#include <iterator>

#include <fmt/format.h>

#include "glint/paper/paper_layout.hpp"
#include "paper/paper_geometry.hpp"
#include "paper/pdf_text.hpp"

namespace glint::paper {
namespace {

// Character limits handed to shorten_text, and the most description lines printed; lines of
// PaperTexts beyond the third are dropped.
constexpr std::size_t kTitleLimit = 80;
constexpr std::size_t kLineLimit = 110;
constexpr std::size_t kMaxLines = 3;

// Code labels ("3/20"): Helvetica's digits and slash reach 0.74 em above the
// baseline.
constexpr double kLabelSize = 6.5;
// 0.75 × 6.5 = 4.875 points, the label's ink height rounded up from 0.74 em.
constexpr double kLabelHeight = 0.75 * kLabelSize;

// Printed in this order under the grid, 11 points apart.
constexpr const char* kInstructions[] = {
    "To read it: open Glintpost on a phone or computer, choose Receive and hold the camera",
    "10 to 20 cm from the page. Move slowly across the codes in any order until it finishes.",
    "Keep this page flat and well lit. Codes on a screen can be filmed and paper can be copied:",
    "for anything private, protect it with a password and keep the password somewhere else.",
};

// Writes the texts above the grid and returns the baseline of the last one.
double write_heading(std::string& out, double left, double y0, const PaperTexts& texts, std::size_t codes) {
    write_pdf_text(out, PdfFont::Bold, 15, left, y0 - 15, "Glintpost paper copy");
    write_pdf_text(out, PdfFont::Bold, 11, left, y0 - 32, shorten_text(texts.title, kTitleLimit));
    double baseline = y0 - 32;
    // Description lines sit 13 points apart from y0 − 45: with three lines, at y0 − 45, y0 − 58
    // and y0 − 71.
    const std::size_t line_count = std::min(texts.lines.size(), kMaxLines);
    for (std::size_t i = 0; i < line_count; ++i) {
        baseline = y0 - 45 - 13.0 * static_cast<double>(i);
        write_pdf_text(out, PdfFont::Regular, 9.5, left, baseline, shorten_text(texts.lines[i], kLineLimit));
    }
    // The count line takes the next 13-point step, or y0 − 45 when there is no description line:
    // with two lines it lands at y0 − 71.
    baseline = line_count == 0 ? y0 - 45 : baseline - 13;
    std::string count_line = fmt::format("{} codes. Any {} may be damaged or missing.", codes, texts.tolerance);
    // The date follows the count after two spaces, and only when one was given.
    if (!texts.printed_date.empty()) count_line += "  Printed " + texts.printed_date;
    write_pdf_text(out, PdfFont::Regular, 9.5, left, baseline, count_line);
    if (texts.protected_page) {
        baseline -= 15;
        write_pdf_text(out, PdfFont::Bold, 10, left, baseline, "Password protected. You need the password to open it.");
    }
    return baseline;
}

// One code as horizontal runs of dark modules, a single fill, then its label.
void write_code(std::string& out, const qr::QrSymbol& code, double left, double bottom, double cell, std::size_t number,
                std::size_t total) {
    const double top = bottom + cell;
    // The symbol plus a quiet zone of 4 modules on each side fills the cell: a 57-module symbol in
    // a 200-point cell gets 200 / 65 ≈ 3.08 points per module.
    const double module = cell / (code.width + 8.0);
    auto sink = std::back_inserter(out);
    for (std::uint32_t y = 0; y < code.width; ++y) {
        std::uint32_t a = 0;
        while (a < code.width) {
            if (!code.dark(a, y)) {
                ++a;
                continue;
            }
            // Extends the run to the first light module or the row's end, so each run of dark
            // modules becomes one rectangle.
            std::uint32_t b = a;
            while (b < code.width && code.dark(b, y)) ++b;
            // x skips the 4-module quiet zone; y is the bottom of module row y, 5 modules below
            // the cell top. Each rectangle grows 0.02 wider and 0.04 taller, with its bottom moved
            // down 0.02, so neighbouring runs and rows overlap and leave no hairline gaps.
            fmt::format_to(sink, "{:.2f} {:.2f} {:.2f} {:.2f} re\n", left + (a + 4) * module,
                           top - (y + 5) * module - 0.02, (b - a) * module + 0.02, module + 0.04);
            a = b;
        }
    }
    // One fill paints every rectangle appended above as a single path.
    out += "f\n";
    // The label goes into the quiet zone under the code. Where that zone is
    // too shallow for it, the label moves down so that it stays one module
    // clear of the code: marks touching a code's edge make it unreadable.
    const double clear_baseline = bottom + 3 * module - kLabelHeight;
    // The lower of the two baselines wins. With 3.08-point modules the clear baseline is bottom +
    // 4.37, so bottom + 1 is used; with 1.5-point modules it is bottom − 0.375, which is lower, so
    // the label drops below the cell. The label starts at the code's left edge.
    write_pdf_text(out, PdfFont::Regular, kLabelSize, left + 4 * module, std::min(bottom + 1, clear_baseline),
                   fmt::format("{}/{}", number, total));
}

}  // namespace

std::string write_paper_content(PageSize page, const PaperTexts& texts, std::span<const qr::QrSymbol> codes) {
    std::string out;
    // The text column is centred, and the grid starts at the same left edge.
    const double left = (page.width - kTextColumnWidth) / 2;
    const double y0 = page.height - kTopMargin;

    const double last_baseline = write_heading(out, left, y0, texts, codes.size());
    out += "0 g\n";

    const double grid_top = last_baseline - 10;
    const PaperGrid grid = paper_grid(codes.size(), grid_top);
    for (std::size_t i = 0; i < codes.size(); ++i) {
        // Codes fill the grid row by row, left to right; the first row's cells span grid_top −
        // cell to grid_top, and labels count from 1.
        const std::size_t row = i / grid.columns;
        const double cell_left = left + static_cast<double>(i % grid.columns) * grid.cell;
        const double cell_bottom = grid_top - static_cast<double>(row + 1) * grid.cell;
        write_code(out, codes[i], cell_left, cell_bottom, grid.cell, i + 1, codes.size());
    }

    // paper_grid reserves kInstructionsSpace under the grid for these lines.
    double y = grid_top - grid.rows * grid.cell - 16;
    for (const char* line : kInstructions) {
        write_pdf_text(out, PdfFont::Regular, 8.5, left, y, line);
        y -= 11;
    }
    // The footer sits at a fixed height above the bottom edge, whatever the grid's size.
    write_pdf_text(out, PdfFont::Regular, 7, left, kFooterBaseline,
                   fmt::format("Made with Glintpost by Corvane. {}", GLINT_MAKER_URL));
    return out;
}

}  // namespace glint::paper
