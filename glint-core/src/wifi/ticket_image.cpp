/*
 * Turns ticket text into a QR symbol at the smallest version that fits its length, with medium
 * error correction, and renders that one symbol as an RGBA image at 8 pixels per module.
 */
#include "glint/wifi/ticket_image.hpp"

#include "glint/codes/frame_image.hpp"

namespace glint::wifi {

namespace {
constexpr std::uint32_t kTicketPixelsPerModule = 8;
}

Result<qr::QrSymbol> ticket_code(std::string_view ticket_text) {
    return qr::encode_code(as_bytes(ticket_text), qr::smallest_version_for(ticket_text.size()), qr::kEccM);
}

Result<RgbaImage> ticket_image(std::string_view ticket_text) {
    auto code = ticket_code(ticket_text);
    if (!code) return fail(code.error());
    return codes::render_frame_image(std::span(&*code, 1), 1, 1, kTicketPixelsPerModule);
}

}  // namespace glint::wifi
