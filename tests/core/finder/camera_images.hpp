#pragma once

// Test fixtures: codes drawn the way the code display draws them, and
// "photographs" of them as a camera would take them.

#include <cstdint>
#include <vector>

#include "bytes.hpp"
#include "qr/image_ops.hpp"

namespace glint::testing {

// A light-packet-like binary payload ("GPF1", then bytes that depend on
// `index`) of `length` bytes.
Bytes packet_like_payload(int index, std::size_t length);

// Byte-mode capacity at level L, for the versions the tests use.
std::size_t capacity_at_level_l(int version);

// The module matrix of a byte-mode code at exactly `version`, level L
// (non-zero = dark), `4 × version + 17` modules across.
std::vector<std::uint8_t> code_modules(const Bytes& payload, int version);

// A frame of codes laid out like the screen shows them: each code in a
// square cell of (modules + 8) modules with a 4-module white quiet zone,
// `module_pixels` pixels per module, codes in row-major order.
GreyImage draw_frame(const std::vector<Bytes>& payloads, int version, int columns, int module_pixels);

// How the camera sees the frame.
struct Shot {
    int width = 640;            // camera image size
    int height = 480;
    double scale = 1.0;         // camera pixels per frame pixel
    double angle_degrees = 0;   // rotation in the image plane
    double keystone = 0;        // perspective: shrink per pixel towards the top
    int black = 0;              // exposure: grey level of a dark module
    int white = 255;            // exposure: grey level of the light screen
    int surround = 60;          // scene level around the screen (0 black, 255 screen white)
    double noise = 0;           // standard deviation of added noise
    bool blur = false;          // 3 × 3 blur after sampling (focus)
    bool inverted = false;      // light-on-dark
    std::uint32_t seed = 1;
};

GreyImage photograph(const GreyImage& frame, const Shot& shot);

// A canvas filled with one grey level, with `image` pasted at (x, y).
GreyImage paste(GreyImage canvas, const GreyImage& image, int x, int y);
GreyImage blank_canvas(int width, int height, std::uint8_t level);

}  // namespace glint::testing
