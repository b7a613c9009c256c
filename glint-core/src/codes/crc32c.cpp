/*
 * Computes CRC-32C in two ways that give the same result: a portable slicing-by-8 table method and
 * the x86 SSE4.2 crc32 instruction. The tables are built at compile time. crc32c checks the
 * processor once and then keeps that method, and builds for other processors send the hardware
 * entry to the table method.
 */
#include "codes/crc32c.hpp"

#include <array>
#include <cstring>

#include "glint/base/byte_order.hpp"

#if defined(__x86_64__) || defined(__i386__)
#include <nmmintrin.h>
#define GLINT_CRC32C_X86 1
#endif

namespace glint::codes {
namespace {

constexpr std::uint32_t kPolynomial = 0x82F63B78u;

// Slicing-by-8 tables: tables[0] is the classic byte table, tables[k] advances
// a byte that sits k positions further back in an 8-byte word.
constexpr std::array<std::array<std::uint32_t, 256>, 8> make_tables() {
    std::array<std::array<std::uint32_t, 256>, 8> tables{};
    for (std::uint32_t byte = 0; byte < 256; ++byte) {
        std::uint32_t crc = byte;
        // One bit at a time in reflected form: shift right and XOR the polynomial whenever the bit
        // shifted out was 1.
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ kPolynomial : crc >> 1;
        tables[0][byte] = crc;
    }
    for (std::size_t k = 1; k < 8; ++k) {
        for (std::uint32_t byte = 0; byte < 256; ++byte) {
            std::uint32_t previous = tables[k - 1][byte];
            tables[k][byte] = (previous >> 8) ^ tables[0][previous & 0xFF];
        }
    }
    return tables;
}

constexpr auto kTables = make_tables();

}  // namespace

std::uint32_t crc32c_table(ByteView bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    const std::uint8_t* p = bytes.data();
    std::size_t left = bytes.size();
    while (left >= 8) {
        // The running CRC is XORed into the low four bytes of the little-endian word; eight
        // lookups then advance all eight bytes at once, the lowest byte through tables[7] since
        // seven bytes follow it.
        std::uint64_t word = byte_order::load_le(p, 8) ^ crc;
        crc = kTables[7][word & 0xFF] ^ kTables[6][(word >> 8) & 0xFF] ^ kTables[5][(word >> 16) & 0xFF] ^
              kTables[4][(word >> 24) & 0xFF] ^ kTables[3][(word >> 32) & 0xFF] ^ kTables[2][(word >> 40) & 0xFF] ^
              kTables[1][(word >> 48) & 0xFF] ^ kTables[0][word >> 56];
        p += 8;
        left -= 8;
    }
    while (left-- > 0) crc = (crc >> 8) ^ kTables[0][(crc ^ *p++) & 0xFF];
    return crc ^ 0xFFFFFFFFu;
}

#ifdef GLINT_CRC32C_X86

bool crc32c_hardware_available() { return __builtin_cpu_supports("sse4.2"); }

__attribute__((target("sse4.2"))) std::uint32_t crc32c_hardware(ByteView bytes) {
    const std::uint8_t* p = bytes.data();
    std::size_t left = bytes.size();
#if defined(__x86_64__)
    std::uint64_t crc = 0xFFFFFFFFu;
    while (left >= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        crc = _mm_crc32_u64(crc, word);
        p += 8;
        left -= 8;
    }
    // _mm_crc32_u64 keeps the result in the low 32 bits, so truncation loses nothing.
    auto crc32 = static_cast<std::uint32_t>(crc);
#else
    std::uint32_t crc32 = 0xFFFFFFFFu;
#endif
    while (left-- > 0) crc32 = _mm_crc32_u8(crc32, *p++);
    return crc32 ^ 0xFFFFFFFFu;
}

#else

bool crc32c_hardware_available() { return false; }

std::uint32_t crc32c_hardware(ByteView bytes) { return crc32c_table(bytes); }

#endif

// The one dispatch point: the processor's capability does not change while
// the process runs, so it is asked once.
std::uint32_t crc32c(ByteView bytes) {
    static const bool hardware = crc32c_hardware_available();
    return hardware ? crc32c_hardware(bytes) : crc32c_table(bytes);
}

}  // namespace glint::codes
