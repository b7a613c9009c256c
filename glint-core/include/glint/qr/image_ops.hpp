#pragma once

#include "glint/qr/camera_frame.hpp"

namespace glint::qr {

// Box downscale to target_width × target_height: each target pixel is the
// mean (rounded down) of the source pixels its box covers; every box holds
// at least one source pixel.
GreyImage box_downscale(const GreyImage& source, int target_width, int target_height);

// The rectangle (x, y, width, height), clipped to the image.
GreyImage crop(const GreyImage& source, int x, int y, int width, int height);

// 3 × 3 mean blur (sum / 9, rounded down), coordinates clamped at the borders.
GreyImage blur3x3(const GreyImage& source);

// Unsharp mask: each pixel moves away from its 3 × 3 mean (as `blur3x3`)
// by twice the difference, 3 × value − 2 × mean, clamped to 0…255. Restores
// edges a soft focus spread over neighbouring pixels.
GreyImage sharpen(const GreyImage& source);

// Bilinear 2× enlargement; output pixel (i, j) samples the source at
// (i / 2 − 0.25, j / 2 − 0.25) with neighbours clamped at the borders.
GreyImage enlarge2x(const GreyImage& source);

// Quarter turn clockwise: W × H becomes H × W, source (x, y) lands at
// (H − 1 − y, x).
GreyImage quarter_turn(const GreyImage& source);

// Every pixel becomes 255 − value.
GreyImage invert(const GreyImage& source);

}  // namespace glint::qr
