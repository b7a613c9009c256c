/*
 * Encodes byte payloads into QR module matrices through libqrencode at a fixed version and
 * error-correction level, and answers capacity questions from a byte-mode table. qr_capacity
 * checks version and level and reads kByteCapacity. encode_code calls qr_capacity first, so the
 * level it then passes to to_qrencode_level has already been checked. It converts libqrencode's
 * output into a QrSymbol with one byte per module. smallest_version_for and ecc_letter use the
 * same table and level order, L, M, Q, H.
 */
#include "glint/qr/qr_code.hpp"

#include <qrencode.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>

#include <fmt/core.h>

namespace glint::qr {

namespace {

// Byte-mode data capacities (ISO/IEC 18004), by version × 4 + level.
// clang-format off
constexpr std::array<std::uint16_t, 41 * 4> kByteCapacity = {
    0,    0,    0,    0,     // (unused)
    17,   14,   11,   7,     // 1
    32,   26,   20,   14,    // 2
    53,   42,   32,   24,    // 3
    78,   62,   46,   34,    // 4
    106,  84,   60,   44,    // 5
    134,  106,  74,   58,    // 6
    154,  122,  86,   64,    // 7
    192,  152,  108,  84,    // 8
    230,  180,  130,  98,    // 9
    271,  213,  151,  119,   // 10
    321,  251,  177,  137,   // 11
    367,  287,  203,  155,   // 12
    425,  331,  241,  177,   // 13
    458,  362,  258,  194,   // 14
    520,  412,  292,  220,   // 15
    586,  450,  322,  250,   // 16
    644,  504,  364,  280,   // 17
    718,  560,  394,  310,   // 18
    792,  624,  442,  338,   // 19
    858,  666,  482,  382,   // 20
    929,  711,  509,  403,   // 21
    1003, 779,  565,  439,   // 22
    1091, 857,  611,  461,   // 23
    1171, 911,  661,  511,   // 24
    1273, 997,  715,  535,   // 25
    1367, 1059, 751,  593,   // 26
    1465, 1125, 805,  625,   // 27
    1528, 1190, 868,  658,   // 28
    1628, 1264, 908,  698,   // 29
    1732, 1370, 982,  742,   // 30
    1840, 1452, 1030, 790,   // 31
    1952, 1538, 1112, 842,   // 32
    2068, 1628, 1168, 898,   // 33
    2188, 1722, 1228, 958,   // 34
    2303, 1809, 1283, 983,   // 35
    2431, 1911, 1351, 1051,  // 36
    2563, 1989, 1423, 1093,  // 37
    2699, 2099, 1499, 1139,  // 38
    2809, 2213, 1579, 1219,  // 39
    kLargestCodeCapacity, 2331, 1663, 1273,  // 40
};
// clang-format on

constexpr int kMinVersion = 1;
constexpr int kMaxVersion = 40;

// Indexes without checking; encode_code only calls it after qr_capacity has accepted the level.
QRecLevel to_qrencode_level(std::uint8_t level) {
    constexpr QRecLevel kLevels[] = {QR_ECLEVEL_L, QR_ECLEVEL_M, QR_ECLEVEL_Q, QR_ECLEVEL_H};
    return kLevels[level];
}

struct QrcodeDeleter {
    void operator()(QRcode* code) const { QRcode_free(code); }
};

}  // namespace

// Version 10 at level 1 reads entry 10 × 4 + 1 = 41, which holds 213.
Result<std::size_t> qr_capacity(int version, std::uint8_t level) {
    if (version < kMinVersion || version > kMaxVersion) return fail(CoreError::qr("version out of range"));
    if (level > kEccH) return fail(CoreError::qr("bad ecc"));
    return std::size_t{kByteCapacity[static_cast<std::size_t>(version) * 4 + level]};
}

Result<QrSymbol> encode_code(ByteView bytes, int version, std::uint8_t level) {
    auto capacity = qr_capacity(version, level);
    if (!capacity) return fail(capacity.error());
    if (bytes.size() > *capacity) {
        return fail(CoreError::qr(
            fmt::format("payload {} exceeds v{}-{} capacity {}", bytes.size(), version, ecc_letter(level), *capacity)));
    }
    // libqrencode wants a non-null pointer even for no bytes.
    static constexpr std::uint8_t kNothing = 0;
    const std::uint8_t* data = bytes.empty() ? &kNothing : bytes.data();
    // errno is cleared first so that a value left over from an earlier call is not reported as
    // this failure.
    errno = 0;
    std::unique_ptr<QRcode, QrcodeDeleter> code(
        QRcode_encodeData(static_cast<int>(bytes.size()), data, version, to_qrencode_level(level)));
    if (!code) {
        int error = errno;
        return fail(CoreError::qr(error != 0 ? std::strerror(error) : "encoder refused the data"));
    }
    // libqrencode treats the version it is given as a minimum and can grow it. A code that came
    // back larger is refused, so every symbol has exactly the requested size.
    if (code->version != version || code->width != modules_across(version)) {
        return fail(CoreError::qr(fmt::format("encoder chose version {} instead of {}", code->version, version)));
    }
    QrSymbol symbol;
    symbol.width = static_cast<std::uint32_t>(code->width);
    symbol.version = static_cast<std::uint8_t>(version);
    symbol.level = level;
    std::size_t count = std::size_t{symbol.width} * symbol.width;
    symbol.modules.resize(count);
    // Bit 0 of each libqrencode byte is the module's colour; the others are
    // bookkeeping of the encoder.
    for (std::size_t i = 0; i < count; ++i) symbol.modules[i] = code->data[i] & 1;
    return symbol;
}

// Only level M capacities are consulted. For example, 100 bytes pass versions 3 (42), 4 (62) and 5
// (84) and stop at 6, which holds 106. Anything over version 12's 287 gets 15, even when it is too
// long for that.
int smallest_version_for(std::size_t length) {
    for (int version = 3; version <= 12; ++version) {
        if (length <= kByteCapacity[static_cast<std::size_t>(version) * 4 + kEccM]) return version;
    }
    return 15;
}

char ecc_letter(std::uint8_t level) {
    constexpr char kLetters[] = {'L', 'M', 'Q', 'H'};
    // Out-of-range levels give '?', so an error message can be formatted for any byte.
    return level <= kEccH ? kLetters[level] : '?';
}

}  // namespace glint::qr
