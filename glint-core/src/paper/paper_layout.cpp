/*
 * Chooses the QR version and block sizes for a paper page, and the grid that holds its codes.
 * paper_cut tries versions 10 and 14 and keeps the first whose source and tolerance codes total
 * fewer than 5; otherwise it uses version 20. paper_code_estimate and paper_page_codes both derive
 * the code count from that cut, and paper_page_codes also rejects a received header whose
 * parameters or source count differ from what the page would use. paper_grid sizes the cells from
 * the code count and the height left under the heading.
 */
#include "glint/paper/paper_layout.hpp"

#include <algorithm>
#include <cmath>

#include "glint/codes/transfer_rate.hpp"
#include "glint/qr/qr_code.hpp"
#include "paper/paper_geometry.hpp"

namespace glint::paper {
namespace {

std::uint32_t paper_symbol_size(int version) {
    // Versions 10, 14 and 20 at level M always have a symbol size.
    return codes::symbol_size(version, kPaperLevel).value_or(0);
}

std::uint32_t ceil_div(std::size_t a, std::size_t b) { return static_cast<std::uint32_t>((a + b - 1) / b); }

PaperCut cut_at(int version, std::size_t n) {
    PaperCut cut;
    cut.version = version;
    cut.symbol_size = paper_symbol_size(version);
    // Source symbols are the payload bytes divided by one symbol's bytes, rounded up.
    cut.source = ceil_div(n, cut.symbol_size);
    // The tolerance is a quarter of the source codes, rounded up, but at least 2: 9 source codes
    // give 3, and 3 give 2.
    cut.tolerance = std::max<std::uint32_t>(2, ceil_div(cut.source, 4));
    return cut;
}

}  // namespace

std::size_t paper_max_bytes() { return std::size_t{kPaperMaxSourceSymbols} * paper_symbol_size(20); }

PaperCut paper_cut(std::size_t n) {
    for (int version : {10, 14}) {
        const PaperCut cut = cut_at(version, n);
        // The tolerance is never under 2, so versions 10 and 14 are chosen only when they need at
        // most 2 source codes: 2 + 2 = 4 passes, while 3 + 2 = 5 does not.
        if (cut.source + cut.tolerance < 5) return cut;
    }
    return cut_at(20, n);
}

std::size_t paper_code_estimate(std::size_t n) {
    // Zero means the payload cannot go on paper, either because it is empty or because it exceeds
    // the version 20 capacity.
    if (n == 0 || n > paper_max_bytes()) return 0;
    // The added 2 are the two header codes placed among the packets.
    const PaperCut cut = paper_cut(n);
    // A page's payload is one source block, every packet printed once.
    return std::size_t{cut.source} + paper_repair_count(cut, cut.source) + 2;
}

std::uint32_t paper_repair_count(const PaperCut& cut, std::uint32_t block_source_symbols) {
    // Repair is ceil(tolerance / source × block size), at least 4: a cut of 8 source and 2
    // tolerance over a block of 8 gives ceil(2) = 2, raised to 4.
    const float ratio = static_cast<float>(cut.tolerance) / static_cast<float>(cut.source);
    const float wanted = std::ceil(ratio * static_cast<float>(block_source_symbols));
    return std::max<std::uint32_t>(4, static_cast<std::uint32_t>(wanted));
}

codes::LightParams paper_light_params(int version) {
    return codes::LightParams{
        .fps = 1, .version = static_cast<std::uint8_t>(version), .columns = 3, .rows = 2, .level = kPaperLevel};
}

std::optional<PaperPageCodes> paper_page_codes(const codes::LightHeader& header) {
    if (header.total_len == 0 || header.total_len > paper_max_bytes()) return std::nullopt;
    const PaperCut cut = paper_cut(static_cast<std::size_t>(header.total_len));
    // A header whose parameters or source count differ from the page's own cut was not made for a
    // page of this size.
    if (header.params != paper_light_params(cut.version) || header.k != cut.source) return std::nullopt;
    // A page's payload is one source block, and every packet is printed once.
    const std::uint32_t repair = paper_repair_count(cut, cut.source);
    return PaperPageCodes{.codes = cut.source + repair + 2,
                          .packets = cut.source + repair,
                          .source = cut.source,
                          .tolerance = cut.tolerance};
}

PaperGrid paper_grid(std::size_t codes, double grid_top) {
    PaperGrid grid;
    // 2 columns below 5 codes, 3 below 10, otherwise 4.
    grid.columns = codes < 5 ? 2 : codes < 10 ? 3 : 4;
    grid.rows = ceil_div(codes, grid.columns);
    // A cell is the smaller of the column's share of the text width and the row's share of the
    // height left after the instructions. max(rows, 1) keeps zero codes from dividing by zero.
    grid.cell = std::min(kTextColumnWidth / grid.columns, (grid_top - kInstructionsSpace) / std::max(grid.rows, 1u));
    if (codes < 5) grid.cell = std::min(grid.cell, kLargestFewCodeCell);
    return grid;
}

}  // namespace glint::paper
