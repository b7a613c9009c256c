/*
 * Formats a byte count in binary steps of 1024: whole bytes below 1024, then KB and MB with one
 * decimal, GB with two; 1536 gives "1.5 KB".
 */
#include "glint/base/size_text.hpp"

#include <fmt/format.h>

namespace glint {

std::string format_size(std::uint64_t bytes) {
    constexpr std::uint64_t kib = 1024, mib = kib * 1024, gib = mib * 1024;
    if (bytes < kib) return fmt::format("{} B", bytes);
    if (bytes < mib) return fmt::format("{:.1f} KB", static_cast<double>(bytes) / kib);
    if (bytes < gib) return fmt::format("{:.1f} MB", static_cast<double>(bytes) / mib);
    return fmt::format("{:.2f} GB", static_cast<double>(bytes) / gib);
}

}  // namespace glint
