/*
 * Estimates how many payload bytes per second a grid of QR codes can carry, and from that how long
 * a send takes. symbol_size gives each code's usable bytes, estimate_rate multiplies by codes per
 * frame and frames per second, and estimate_send_seconds turns a rate into a time.
 */
#include "glint/codes/transfer_rate.hpp"

#include <algorithm>

#include "glint/codes/light_packet.hpp"

namespace glint::codes {

Result<std::uint16_t> symbol_size(int version, std::uint8_t level) {
    auto capacity = qr::qr_capacity(version, level);
    if (!capacity) return fail(capacity.error());
    if (*capacity < kSymbolPacketOverhead + 8) return fail(CoreError::qr("QR too small for a symbol"));
    // Usable bytes are what is left after the packet overhead, rounded down to a multiple of 8.
    // For example, a capacity of overhead plus 100 gives 96.
    return static_cast<std::uint16_t>((*capacity - kSymbolPacketOverhead) / 8 * 8);
}

double estimate_rate(const LightParams& params, std::uint32_t header_interval) {
    auto symbol = symbol_size(params.version, params.level);
    if (!symbol) return 0.0;
    double n = header_interval == 0 ? 1.0 : static_cast<double>(header_interval);
    double codes = static_cast<double>(params.columns) * static_cast<double>(params.rows);
    // One code in every n frames carries a header, so each frame loses 1/n of a slot. A 2x2 grid
    // with n = 4 gives 3.75 slots.
    double slots = std::max(0.0, codes - 1.0 / n);
    return std::max(static_cast<double>(params.fps), 1.0) * slots * static_cast<double>(*symbol);
}

double estimate_send_seconds(std::uint64_t payload_bytes, const LightParams& params) {
    // The 1.15 factor adds 15 % to the raw transfer time. The divisor is held at 1 or more, so a
    // zero rate gives bytes × 1.15 rather than a division by zero.
    return static_cast<double>(payload_bytes) * 1.15 / std::max(estimate_rate(params, kScreenHeaderInterval), 1.0);
}

}  // namespace glint::codes
