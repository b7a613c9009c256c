// Frames drawn as the screen draws them and read back by an independent QR
// reader, the way a camera pointed at a still screen would see them.
#include <ZXing/DecodeHints.h>
#include <ZXing/ReadBarcode.h>
#include <gtest/gtest.h>

#include <random>

#include "glint/codes/frame_image.hpp"
#include "glint/codes/light_receiver.hpp"
#include "glint/codes/light_sender.hpp"

namespace glint::codes {
namespace {

// Reads every QR code in the RGBA frame with ZXing and keeps only the payloads of valid results.
// RGBX makes ZXing skip each pixel's fourth byte. Try-harder is off, so each code must read from
// the clean render alone.
std::vector<Bytes> read_codes(const RgbaImage& image) {
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setTryHarder(false);
    auto results = ZXing::ReadBarcodes(
        {image.rgba.data(), static_cast<int>(image.width), static_cast<int>(image.height), ZXing::ImageFormat::RGBX},
        hints);
    std::vector<Bytes> payloads;
    for (const auto& result : results) {
        if (result.isValid()) payloads.emplace_back(result.bytes().begin(), result.bytes().end());
    }
    return payloads;
}

TEST(ScreenLoop, FramesReadFromTheirImagesRebuildThePayload) {
    std::mt19937 random(5);
    Bytes payload(9000);
    for (auto& byte : payload) byte = static_cast<std::uint8_t>(random());
    // 9000 seeded random bytes, sent as 2 × 2 version-12 codes at 12 frames per second, so every
    // run sees the same payload.
    auto sender = LightSender::create(payload, LightParams{12, 12, 2, 2, qr::kEccL}, kScreenHeaderInterval);
    ASSERT_TRUE(sender);
    LightReceiver receiver;
    std::uint64_t codes_read = 0;
    // Eight frames past the first pass give repair packets room to cover any code ZXing missed.
    // The loop stops as soon as the receiver is complete.
    for (std::uint64_t frame = 0; frame < sender->first_pass_frames() + 8 && !receiver.is_complete(); ++frame) {
        auto codes = sender->frame_codes(frame);
        ASSERT_TRUE(codes);
        RgbaImage image = render_frame_image(codes->codes, codes->columns, codes->rows, 2);
        for (const Bytes& packet : read_codes(image)) {
            ++codes_read;
            PushOutcome outcome = receiver.push(packet);
            ASSERT_NE(outcome.kind, PushOutcome::Kind::Error) << outcome.error->message();
        }
    }
    ASSERT_TRUE(receiver.is_complete()) << codes_read << " codes read";
    EXPECT_EQ(*receiver.payload(), payload);
    // A render read straight from memory must produce no damaged packets.
    EXPECT_EQ(receiver.counters().damaged, 0u);
}

}  // namespace
}  // namespace glint::codes
