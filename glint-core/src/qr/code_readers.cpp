/*
 * Puts two QR libraries behind one signature. Each reader takes a grey image and returns the raw
 * payload bytes of every QR code it decodes. The result is empty when the image is too small, its
 * buffer too short, or nothing reads. The zxing reader is limited to QR, with its harder search
 * and no rotation or downscaling. It turns exceptions into an empty result. The zbar reader has
 * every symbology but QR disabled and reads QR in binary mode.
 */
#include "qr/code_readers.hpp"

#include <memory>

// zbar first: its C++ wrappers do not compile after the zxing headers.
#include <zbar.h>

#include <ZXing/ReadBarcode.h>

namespace glint::qr {
namespace {

// 21 modules is the side of the smallest QR symbol, so a smaller image cannot show one module per
// pixel.
constexpr int kSmallestReadableSide = 21;

// Also rejects a buffer shorter than width × height, which either reader would otherwise read
// past.
bool too_small(const GreyImage& image) {
    return image.width < kSmallestReadableSide || image.height < kSmallestReadableSide ||
           image.pixels.size() < static_cast<std::size_t>(image.width) * image.height;
}

ZXing::DecodeHints primary_hints() {
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setTryHarder(true);
    // Rotation stays off; find_codes reads a quarter-turned copy itself when it needs one.
    hints.setTryRotate(false);
    // Images reach the reader already at their working size; a pyramid of
    // smaller copies would only cost time and lose small modules.
    hints.setTryDownscale(false);
    hints.setBinarizer(ZXing::Binarizer::LocalAverage);
    return hints;
}

}  // namespace

std::vector<Bytes> read_codes_primary(const GreyImage& image) {
    std::vector<Bytes> payloads;
    if (too_small(image)) return payloads;
    const ZXing::DecodeHints hints = primary_hints();
    try {
        // The view wraps the pixel buffer without a copy, with rows packed at width bytes.
        const ZXing::ImageView view(image.pixels.data(), image.width, image.height, ZXing::ImageFormat::Lum);
        for (const ZXing::Result& result : ZXing::ReadBarcodes(view, hints)) {
            // Only decoded, non-empty payloads are kept, so callers never see a failed result.
            if (!result.isValid()) continue;
            const ZXing::ByteArray& bytes = result.bytes();
            if (bytes.empty()) continue;
            payloads.emplace_back(bytes.begin(), bytes.end());
        }
    } catch (const std::exception&) {  // NOLINT(bugprone-empty-catch): explained below
        // A reader failure is a miss, never a crash.
    }
    return payloads;
}

std::vector<Bytes> read_codes_secondary(const GreyImage& image) {
    std::vector<Bytes> payloads;
    if (too_small(image)) return payloads;

    using Scanner = std::unique_ptr<zbar::zbar_image_scanner_t, decltype(&zbar::zbar_image_scanner_destroy)>;
    using Image = std::unique_ptr<zbar::zbar_image_t, decltype(&zbar::zbar_image_destroy)>;
    Scanner scanner(zbar::zbar_image_scanner_create(), zbar::zbar_image_scanner_destroy);
    Image frame(zbar::zbar_image_create(), zbar::zbar_image_destroy);
    if (!scanner || !frame) return payloads;

    // Disabling every symbology first leaves QR, enabled next, as the only one scanned.
    zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 0);
    zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_ENABLE, 1);
    zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_BINARY, 1);

    // Y800 is the single-plane 8-bit grey format that GreyImage pixels already have.
    zbar::zbar_image_set_format(frame.get(), zbar_fourcc('Y', '8', '0', '0'));
    zbar::zbar_image_set_size(frame.get(), static_cast<unsigned>(image.width), static_cast<unsigned>(image.height));
    // zbar only reads the buffer; no cleanup handler, we own the pixels.
    zbar::zbar_image_set_data(frame.get(), image.pixels.data(), image.pixels.size(), nullptr);

    // The scan returns the number of symbols found, or a negative value on error; either way
    // nothing read means an empty result.
    if (zbar::zbar_scan_image(scanner.get(), frame.get()) <= 0) return payloads;
    for (const zbar::zbar_symbol_t* symbol = zbar::zbar_image_first_symbol(frame.get()); symbol != nullptr;
         symbol = zbar::zbar_symbol_next(symbol)) {
        if (zbar::zbar_symbol_get_type(symbol) != zbar::ZBAR_QRCODE) continue;
        const char* data = zbar::zbar_symbol_get_data(symbol);
        const unsigned length = zbar::zbar_symbol_get_data_length(symbol);
        // Symbols without data are skipped, so every returned payload holds at least one byte.
        if (data == nullptr || length == 0) continue;
        const auto* first = reinterpret_cast<const std::uint8_t*>(data);
        payloads.emplace_back(first, first + length);
    }
    return payloads;
}

}  // namespace glint::qr
