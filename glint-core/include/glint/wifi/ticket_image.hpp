#pragma once

#include <string_view>

#include "glint/base/core_error.hpp"
#include "glint/base/rgba_image.hpp"
#include "glint/qr/qr_code.hpp"

namespace glint::wifi {

// The ticket as one QR code at level M, in the smallest version of 3..12
// that holds it, else 15; fails with the encoder's capacity error beyond that.
Result<qr::QrSymbol> ticket_code(std::string_view ticket_text);

// The ticket code drawn at 8 pixels per module with a 4-module quiet zone.
Result<RgbaImage> ticket_image(std::string_view ticket_text);

}  // namespace glint::wifi
