#pragma once

#include <vector>

#include "glint/base/bytes.hpp"
#include "glint/qr/image_ops.hpp"

namespace glint::qr {

// The primary QR reader (zxing-cpp): locates every QR code it can in the
// image and returns the byte payload of each one it decodes. Images of 20
// pixels or less in either direction yield nothing.
std::vector<Bytes> read_codes_primary(const GreyImage& image);

// The last-resort QR reader (zbar), binary-safe: payload bytes exactly as
// coded, with no character-set conversion.
std::vector<Bytes> read_codes_secondary(const GreyImage& image);

}  // namespace glint::qr
