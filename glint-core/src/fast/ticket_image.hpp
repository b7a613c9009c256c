#pragma once

#include <string_view>

#include "core_error.hpp"
#include "light/frame_image.hpp"
#include "qr/qr_code.hpp"

namespace glint {

// The ticket as one QR code at level M, in the smallest version of 3..12
// that holds it, else 15; fails with the encoder's capacity error beyond that.
Result<QrSymbol> ticket_code(std::string_view ticket_text);

// The ticket code drawn at 8 pixels per module with a 4-module quiet zone.
Result<FrameImage> ticket_image(std::string_view ticket_text);

}  // namespace glint
