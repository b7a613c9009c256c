/*
 * Tests the byte-mode capacity table, encode_code and smallest_version_for in three ways: against
 * fixed figures, against libqrencode for every version and level, and by reading rendered symbols
 * back with ZXing. Failures come back as results carrying an error, and the tests compare their
 * messages word for word. Any change to message text must be matched here.
 */
#include "glint/qr/qr_code.hpp"

#include <ZXing/DecodeHints.h>
#include <ZXing/ReadBarcode.h>
#include <gtest/gtest.h>
#include <qrencode.h>

#include <string>

#include "glint/codes/frame_image.hpp"
#include "glint/codes/transfer_rate.hpp"
#include "support/random_bytes.hpp"

namespace glint::qr {
namespace {

// Turns a result into its error message, or into a fixed marker when it holds a value, so
// EXPECT_EQ still compares strings when a call unexpectedly succeeds.
std::string error_of(const auto& result) { return result ? std::string("(no error)") : result.error().message(); }

TEST(QrCapacity, TellingRows) {
    struct Row {
        int version;
        std::size_t l, m, q, h;
    };
    const Row rows[] = {
        {1, 17, 14, 11, 7},       {4, 78, 62, 46, 34},       {10, 271, 213, 151, 119},     {16, 586, 450, 322, 250},
        {20, 858, 666, 482, 382}, {25, 1273, 997, 715, 535}, {40, 2953, 2331, 1663, 1273},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(*qr_capacity(row.version, kEccL), row.l) << row.version;
        EXPECT_EQ(*qr_capacity(row.version, kEccM), row.m) << row.version;
        EXPECT_EQ(*qr_capacity(row.version, kEccQ), row.q) << row.version;
        EXPECT_EQ(*qr_capacity(row.version, kEccH), row.h) << row.version;
    }
    // Version 0, negative versions and 41 are all refused with the same message.
    for (int version : {0, -1, 41}) {
        EXPECT_EQ(error_of(qr_capacity(version, kEccL)), "qr: version out of range") << version;
    }
}

// The table must agree with what an ISO/IEC 18004 encoder really fits: the
// capacity fits at that version, one byte more needs a larger version.
TEST(QrCapacity, MatchesTheEncoderForEveryVersionAndLevel) {
    // The loop passes the same byte 0 to 3 to qr_capacity and uses it to index here, so the order
    // L, M, Q, H is taken to match the level constants.
    const QRecLevel levels[] = {QR_ECLEVEL_L, QR_ECLEVEL_M, QR_ECLEVEL_Q, QR_ECLEVEL_H};
    // 3000 bytes is enough for the largest capacity checked, 2953 at v40-L, plus one.
    Bytes data = random_bytes(3000, 1);
    for (int version = 1; version <= 40; ++version) {
        for (std::uint8_t level = 0; level < 4; ++level) {
            auto capacity = *qr_capacity(version, level);
            // libqrencode treats the version as a minimum and moves to a larger one when the data
            // do not fit; the two checks detect exactly that move.
            QRcode* fits = QRcode_encodeData(static_cast<int>(capacity), data.data(), version, levels[level]);
            ASSERT_NE(fits, nullptr);
            EXPECT_EQ(fits->version, version) << "v" << version << " level " << int{level};
            QRcode_free(fits);
            // There is no version above 40 to spill into, so the one-byte-over check is skipped
            // there.
            if (version == 40) continue;
            QRcode* over = QRcode_encodeData(static_cast<int>(capacity + 1), data.data(), version, levels[level]);
            ASSERT_NE(over, nullptr);
            EXPECT_GT(over->version, version) << "v" << version << " level " << int{level};
            QRcode_free(over);
        }
    }
}

TEST(EncodeCode, CapacityBoundaryAndErrors) {
    Bytes data = random_bytes(1000, 2);
    // 858 bytes is exactly the v20-L capacity, and the symbol is 4 × 20 + 17 = 97 modules wide.
    auto exact = encode_code(ByteView(data).first(858), 20, kEccL);
    ASSERT_TRUE(exact) << exact.error().message();
    EXPECT_EQ(exact->version, 20);
    EXPECT_EQ(exact->width, 97u);
    EXPECT_EQ(exact->modules.size(), 97u * 97u);
    EXPECT_EQ(error_of(encode_code(ByteView(data).first(859), 20, kEccL)),
              "qr: payload 859 exceeds v20-L capacity 858");
    // The message reports the requested length, whatever the amount of overflow.
    EXPECT_EQ(error_of(encode_code(ByteView(data).first(900), 20, kEccL)),
              "qr: payload 900 exceeds v20-L capacity 858");
    EXPECT_EQ(error_of(encode_code(ByteView(data).first(300), 10, kEccM)),
              "qr: payload 300 exceeds v10-M capacity 213");
    EXPECT_EQ(error_of(encode_code(ByteView(data).first(10), 41, kEccL)), "qr: version out of range");
    // Short data still gives the asked version, never a smaller one.
    auto tiny = encode_code(ByteView(data).first(1), 25, kEccL);
    ASSERT_TRUE(tiny);
    // Version 25 gives 4 × 25 + 17 = 117 modules, even for one byte.
    EXPECT_EQ(tiny->width, 117u);
    // The encoder's own refusal comes back as a qr error, not a crash.
    auto empty = encode_code(ByteView{}, 3, kEccM);
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().kind(), CoreError::Kind::Qr);
}

// Renders the symbol alone in a 1 × 1 frame at 3 pixels per module, then decodes it with ZXing
// limited to QR. The copy gives render_frame_image a one-element span over a local object.
ZXing::Result read_back(const QrSymbol& code) {
    QrSymbol copy = code;
    RgbaImage image = codes::render_frame_image(std::span(&copy, 1), 1, 1, 3);
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    // The RGBA buffer is described as RGBX, so the fourth byte of each pixel is ignored.
    return ZXing::ReadBarcode(
        {image.rgba.data(), static_cast<int>(image.width), static_cast<int>(image.height), ZXing::ImageFormat::RGBX},
        hints);
}

// Every version a profile can use, filled to a symbol packet of its T, and
// read back by an independent reader.
TEST(EncodeCode, AnIndependentReaderGetsTheSameBytes) {
    for (int version : {10, 12, 14, 15, 16, 17, 20, 22, 25}) {
        // Each payload is symbol_size(version, L) + 14 bytes, seeded by the version so each case
        // differs.
        std::size_t length = *codes::symbol_size(version, kEccL) + 14;
        Bytes data = random_bytes(length, static_cast<unsigned>(version));
        auto code = encode_code(data, version, kEccL);
        ASSERT_TRUE(code) << code.error().message();
        EXPECT_EQ(code->version, version);
        EXPECT_EQ(code->width, static_cast<std::uint32_t>(4 * version + 17));
        auto result = read_back(*code);
        ASSERT_TRUE(result.isValid()) << "v" << version;
        // The reader must return the payload byte for byte, not just some valid symbol.
        EXPECT_EQ(Bytes(result.bytes().begin(), result.bytes().end()), data) << "v" << version;
    }
    // A short text code at level M, as the ticket uses.
    std::string text = "GPTK1|hello";
    // The 11-byte text gets version 3 from smallest_version_for, the smallest it returns.
    auto ticket = encode_code(as_bytes(text), smallest_version_for(text.size()), kEccM);
    ASSERT_TRUE(ticket);
    auto result = read_back(*ticket);
    ASSERT_TRUE(result.isValid());
    EXPECT_EQ(std::string(result.bytes().begin(), result.bytes().end()), text);
}

TEST(SmallestVersionFor, PicksFromThreeToTwelveElseFifteen) {
    struct Case {
        std::size_t length;
        int version;
    };
    // Up to 42 bytes gives 3, 43 to 62 gives 4, and 63 gives 5. 287 still fits 12, while 288 and
    // 5000 both get 15, skipping 13 and 14.
    const Case cases[] = {{0, 3}, {42, 3}, {43, 4}, {62, 4}, {63, 5}, {287, 12}, {288, 15}, {5000, 15}};
    for (const auto& c : cases) EXPECT_EQ(smallest_version_for(c.length), c.version) << c.length;
}

}  // namespace
}  // namespace glint::qr
