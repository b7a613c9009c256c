/*
 * Implements the test fixtures: packet-like payloads, real QR module matrices from libqrencode,
 * frames laid out like the screen, and photographs. photograph works backwards from the camera. It
 * maps each camera pixel into the frame by undoing keystone, rotation and scale about the two
 * centres, then samples bilinearly. It then applies the exposure levels and Gaussian noise, and
 * finally optional blur and inversion. Every random step is seeded from the arguments, so the same
 * inputs always give the same image.
 */
#include "camera_images.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <stdexcept>

#include <qrencode.h>

namespace glint::testing {

// The seed depends only on index, so an index always yields the same bytes. The six magic bytes
// then overwrite the start, and are cut short when length is below six.
Bytes packet_like_payload(int index, std::size_t length) {
    Bytes payload(length);
    std::mt19937 random(static_cast<std::uint32_t>(index) * 7919u + 17u);
    for (auto& b : payload) b = static_cast<std::uint8_t>(random());
    const Bytes magic{'G', 'P', 'F', '1', 1, 1};
    std::copy_n(magic.begin(), std::min(magic.size(), length), payload.begin());
    return payload;
}

// Only the listed versions have a capacity. Any other version throws, so a test that uses a new
// version needs an entry here.
std::size_t capacity_at_level_l(int version) {
    switch (version) {
        case 2: return 32;
        case 4: return 78;
        case 6: return 134;
        case 10: return 271;
        case 20: return 858;
        case 25: return 1273;
        default: throw std::invalid_argument("no capacity for this version in the fixture table");
    }
}

// libqrencode treats the version as a minimum and may choose a larger one for a payload that does
// not fit. A different version throws rather than returning a matrix of another size.
std::vector<std::uint8_t> code_modules(const Bytes& payload, int version) {
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(static_cast<int>(payload.size()), payload.data(), version, QR_ECLEVEL_L), QRcode_free);
    if (!code || code->version != version) throw std::runtime_error("libqrencode could not make the test code");
    const int n = code->width;
    std::vector<std::uint8_t> modules(static_cast<std::size_t>(n) * n);
    // Bit 0 of each libqrencode byte is the dark flag. The higher bits describe the module's role
    // and are masked off.
    for (int i = 0; i < n * n; ++i) modules[i] = code->data[i] & 1;
    return modules;
}

// Version 10 is 57 modules across, so at 2 pixels per module each cell is (57 + 8) × 2 = 130
// pixels. Three payloads in two columns round up to two rows, and the unused last cell stays
// white.
GreyImage draw_frame(const std::vector<Bytes>& payloads, int version, int columns, int module_pixels) {
    const int n = 4 * version + 17;
    const int cell = (n + 8) * module_pixels;
    const int rows = (static_cast<int>(payloads.size()) + columns - 1) / columns;
    GreyImage frame = blank_canvas(columns * cell, rows * cell, 255);
    for (std::size_t i = 0; i < payloads.size(); ++i) {
        const auto modules = code_modules(payloads[i], version);
        // The 4-module offset is the quiet zone on the left and top. The other 4 modules of the
        // cell margin fall on the right and bottom.
        const int left = static_cast<int>(i % columns) * cell + 4 * module_pixels;
        const int top = static_cast<int>(i / columns) * cell + 4 * module_pixels;
        for (int y = 0; y < n * module_pixels; ++y) {
            for (int x = 0; x < n * module_pixels; ++x) {
                if (modules[(y / module_pixels) * n + x / module_pixels]) {
                    frame.pixels[static_cast<std::size_t>(top + y) * frame.width + left + x] = 0;
                }
            }
        }
    }
    return frame;
}

GreyImage blank_canvas(int width, int height, std::uint8_t level) {
    GreyImage image;
    image.width = width;
    image.height = height;
    image.pixels.assign(static_cast<std::size_t>(width) * height, level);
    return image;
}

// The canvas is taken by value and the changed copy is returned. Pixels that fall outside the
// canvas are skipped, so x and y may be negative or run past the edge.
GreyImage paste(GreyImage canvas, const GreyImage& image, int x, int y) {
    for (int row = 0; row < image.height; ++row) {
        for (int col = 0; col < image.width; ++col) {
            const int cx = x + col;
            const int cy = y + row;
            if (cx < 0 || cy < 0 || cx >= canvas.width || cy >= canvas.height) continue;
            canvas.pixels[static_cast<std::size_t>(cy) * canvas.width + cx] = image.at(col, row);
        }
    }
    return canvas;
}

GreyImage photograph(const GreyImage& frame, const Shot& shot) {
    GreyImage photo = blank_canvas(shot.width, shot.height, 0);
    const double angle = shot.angle_degrees * std::numbers::pi / 180.0;
    const double cos_a = std::cos(angle);
    const double sin_a = std::sin(angle);
    std::mt19937 random(shot.seed);
    // normal_distribution needs a positive deviation, so zero is raised to a tiny value. Noise is
    // only drawn when shot.noise is positive.
    std::normal_distribution<double> noise(0.0, std::max(shot.noise, 1e-9));

    for (int v = 0; v < shot.height; ++v) {
        for (int u = 0; u < shot.width; ++u) {
            // Camera pixel centre relative to the image centre; undo the
            // keystone (x' = x / (1 + k y)), then the rotation and scale.
            const double xp = u + 0.5 - shot.width / 2.0;
            const double yp = v + 0.5 - shot.height / 2.0;
            // Each camera pixel is mapped back to one frame position, so every output pixel gets
            // exactly one value and no holes appear.
            const double denominator = 1.0 - shot.keystone * yp;
            const double xk = xp / denominator;
            const double yk = yp / denominator;
            // The transposed rotation undoes the frame's rotation, and dividing by scale turns
            // camera pixels into frame pixels. The −0.5 moves from the centre-based position to
            // the index of the pixel centre.
            const double xs = (cos_a * xk + sin_a * yk) / shot.scale + frame.width / 2.0 - 0.5;
            const double ys = (-sin_a * xk + cos_a * yk) / shot.scale + frame.height / 2.0 - 0.5;

            // Pixels that land outside the frame see the surround level, which then goes through
            // the same exposure mapping as screen pixels.
            double value = shot.surround;
            if (xs >= -0.5 && ys >= -0.5 && xs <= frame.width - 0.5 && ys <= frame.height - 0.5) {
                // The accepted range reaches half a pixel past the outer pixel centres. The clamps
                // keep all four taps inside the frame there.
                const int x0 = std::clamp(static_cast<int>(std::floor(xs)), 0, frame.width - 1);
                const int y0 = std::clamp(static_cast<int>(std::floor(ys)), 0, frame.height - 1);
                const int x1 = std::min(x0 + 1, frame.width - 1);
                const int y1 = std::min(y0 + 1, frame.height - 1);
                const double fx = std::clamp(xs - x0, 0.0, 1.0);
                const double fy = std::clamp(ys - y0, 0.0, 1.0);
                value = (1 - fx) * (1 - fy) * frame.at(x0, y0) + fx * (1 - fy) * frame.at(x1, y0) +
                        (1 - fx) * fy * frame.at(x0, y1) + fx * fy * frame.at(x1, y1);
            }
            // Frame value 0 maps to shot.black and 255 to shot.white. With black 80 and white 170,
            // a grey of 128 becomes 80 + 90 × 128 / 255 ≈ 125.
            double level = shot.black + (shot.white - shot.black) * value / 255.0;
            if (shot.noise > 0) level += noise(random);
            photo.pixels[static_cast<std::size_t>(v) * photo.width + u] =
                static_cast<std::uint8_t>(std::clamp(std::lround(level), 0L, 255L));
        }
    }
    // Blur runs on the photo after the noise is added, so it smooths the noise too, and inversion
    // comes last.
    if (shot.blur) photo = blur3x3(photo);
    if (shot.inverted) photo = invert(photo);
    return photo;
}

}  // namespace glint::testing
