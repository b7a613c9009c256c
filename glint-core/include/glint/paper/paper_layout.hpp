#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "glint/codes/light_header.hpp"
#include "glint/codes/light_params.hpp"

namespace glint::paper {

// Every paper code is level M, at version 10, 14 or 20.
inline constexpr std::uint8_t kPaperLevel = qr::kEccM;
inline constexpr std::uint32_t kPaperMaxSourceSymbols = 14;

// Bytes one page can carry: 14 source symbols at version 20 (9072).
std::size_t paper_max_bytes();

// How a payload of n bytes (1 .. paper_max_bytes()) is cut for paper.
struct PaperCut {
    int version = 0;
    std::uint32_t symbol_size = 0;  // T at that version, level M
    std::uint32_t source = 0;  // K
    std::uint32_t tolerance = 0;  // R = max(2, ceil(K / 4)): codes that may be lost
};

// Versions 10 and 14 only while K + R stays below 5; else version 20.
PaperCut paper_cut(std::size_t n);

// Codes a page of n bytes prints (its source and repair codes and the header
// twice), or 0 when the bytes do not fit one page. The send screen says this
// number, so it counts what the page holds, not the codes it needs.
std::size_t paper_code_estimate(std::size_t n);

// Repair packets printed for a block of K_b source symbols, at least 4; the
// product with R / K is taken in 32-bit float.
std::uint32_t paper_repair_count(const PaperCut& cut, std::uint32_t block_source_symbols);

// The light parameters a page's header carries: 1 frame a second, version
// v, a 3 × 2 grid, level M.
codes::LightParams paper_light_params(int version);

// What a page holds, as its header tells it.
struct PaperPageCodes {
    std::uint32_t codes = 0;  // every code printed, the header twice
    std::uint32_t packets = 0;  // its source and repair codes
    std::uint32_t source = 0;  // how many of those the payload needs
    std::uint32_t tolerance = 0;  // codes the page says may be lost
};

// The codes of the paper page a header belongs to, or nothing when the
// header is not one a paper page prints.
std::optional<PaperPageCodes> paper_page_codes(const codes::LightHeader& header);

// The code grid below the texts, aligned to the text column's left edge.
struct PaperGrid {
    std::uint32_t columns = 0;
    std::uint32_t rows = 0;
    double cell = 0;  // side of one square cell, in points
};

// Columns from the code count (2 below 5 codes, 3 below 10, else 4), rows to
// hold them, and the largest cell that fits between `grid_top` and the
// space kept for the instructions.
PaperGrid paper_grid(std::size_t codes, double grid_top);

}  // namespace glint::paper
