/*
 * Checks that a ticket's QR code uses the smallest version that fits at error-correction level M.
 * It also checks that the drawn RGBA image has the expected geometry and that a ZXing QR reader
 * reads it back as the same text. A ticket too long for version 15 must give a Qr error.
 */
#include "glint/wifi/ticket_image.hpp"

#include <ZXing/ReadBarcode.h>
#include <gtest/gtest.h>

#include <string>

#include "glint/wifi/ticket.hpp"

namespace glint::wifi {
namespace {

// The buffer is read as RGBX, 4 bytes per pixel with alpha ignored. An unreadable image gives an
// empty string, which matches no ticket.
std::string read_back(const RgbaImage& image) {
    const ZXing::ImageView view(image.rgba.data(), static_cast<int>(image.width), static_cast<int>(image.height),
                                ZXing::ImageFormat::RGBX);
    const auto result = ZXing::ReadBarcode(view, ZXing::DecodeHints().setFormats(ZXing::BarcodeFormat::QRCode));
    if (!result.isValid()) return {};
    const auto& bytes = result.bytes();
    return std::string(bytes.begin(), bytes.end());
}

TEST(TicketImage, UsesTheSmallestVersionAndReadsBack) {
    struct Case {
        std::string name;
        int version;
    };
    const Case cases[] = {
        {"Desk", 3},
        {std::string(40, 'n'), 5},
        // Past the version-12 capacity at level M (287 bytes): version 15.
        {std::string(270, 'n'), 15},
    };
    for (const Case& c : cases) {
        const std::string ticket = format_ticket(c.name, "192.168.1.20", 51234, "0427");
        const auto code = ticket_code(ticket);
        ASSERT_TRUE(code) << code.error().message();
        EXPECT_EQ(code->version, c.version) << ticket.size();
        EXPECT_EQ(code->level, qr::kEccM);
        const auto image = ticket_image(ticket);
        ASSERT_TRUE(image);
        // 8 pixels per module, 4 modules of quiet zone on each side.
        EXPECT_EQ(image->width, (code->width + 8) * 8);
        EXPECT_EQ(image->height, image->width);
        EXPECT_EQ(image->rgba.size(), std::size_t{image->width} * image->height * 4);
        EXPECT_EQ(read_back(*image), ticket);
    }
}

TEST(TicketImage, ATicketTooLongForVersion15IsAnError) {
    // A 600-byte name is past version 15's capacity, so the error has to be of the Qr kind.
    const auto image = ticket_image(format_ticket(std::string(600, 'n'), "10.0.0.1", 1, "1234"));
    ASSERT_FALSE(image);
    EXPECT_EQ(image.error().kind(), CoreError::Kind::Qr);
}

}  // namespace
}  // namespace glint::wifi
