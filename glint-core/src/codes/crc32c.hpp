#pragma once

#include <cstdint>

#include "glint/base/bytes.hpp"

namespace glint::codes {

// CRC-32C (Castagnoli): reflected polynomial 0x82F63B78, initial value and
// final XOR 0xFFFFFFFF, as iSCSI uses it. Picks the processor's crc32
// instruction when present, else the table method; both give the same value.
std::uint32_t crc32c(ByteView bytes);

// The two methods behind `crc32c`, exposed so tests can compare them.
std::uint32_t crc32c_table(ByteView bytes);
bool crc32c_hardware_available();
// Only valid when crc32c_hardware_available() is true.
std::uint32_t crc32c_hardware(ByteView bytes);

}  // namespace glint::codes
