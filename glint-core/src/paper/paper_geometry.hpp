#pragma once

// Fixed geometry of the paper page, in points (72 per inch).
namespace glint::paper {

inline constexpr double kTopMargin = 39.68504;  // 14 mm
inline constexpr double kTextColumnWidth = 487.55908;  // 172 mm, centred
inline constexpr double kInstructionsSpace = 94.01575;  // 33.17 mm kept below the grid
inline constexpr double kLargestFewCodeCell = 215.43307;  // 76 mm, pages of fewer than 5 codes
inline constexpr double kFooterBaseline = 28.346458;  // 10 mm above the bottom edge

}  // namespace glint::paper
