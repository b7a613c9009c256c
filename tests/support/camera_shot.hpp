#pragma once

// A "photograph" of a frame of codes as a camera would take it: scaled,
// turned, in perspective, under some exposure, with noise and blur.
// Header-only so that the finder's benchmark can use it too.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>

#include "glint/base/rgba_image.hpp"
#include "glint/qr/image_ops.hpp"

namespace glint::testing {

struct Shot {
    int width = 640;  // camera image size
    int height = 480;
    double scale = 1.0;  // camera pixels per frame pixel
    double angle_degrees = 0;  // rotation in the image plane
    double keystone = 0;  // perspective: shrink per pixel towards the top
    int black = 0;  // exposure: grey level of a dark module
    int white = 255;  // exposure: grey level of the light screen
    int surround = 60;  // scene level around the screen (0 black, 255 screen white)
    double noise = 0;  // standard deviation of added noise
    bool blur = false;  // 3 × 3 blur after sampling (focus)
    bool inverted = false;  // light-on-dark
    std::uint32_t seed = 1;
};

// A black-and-white RGBA frame (codes, tickets) as a grey image.
inline qr::GreyImage grey_of(const RgbaImage& rgba) {
    qr::GreyImage grey{static_cast<int>(rgba.width), static_cast<int>(rgba.height), Bytes(rgba.width * rgba.height)};
    for (std::size_t i = 0; i < grey.pixels.size(); ++i) grey.pixels[i] = rgba.rgba[4 * i];
    return grey;
}

inline qr::GreyImage photograph(const qr::GreyImage& frame, const Shot& shot) {
    qr::GreyImage photo{shot.width, shot.height, Bytes(static_cast<std::size_t>(shot.width) * shot.height)};
    const double angle = shot.angle_degrees * std::numbers::pi / 180.0;
    const double cos_a = std::cos(angle);
    const double sin_a = std::sin(angle);
    std::mt19937 random(shot.seed);
    std::normal_distribution<double> noise(0.0, std::max(shot.noise, 1e-9));

    for (int v = 0; v < shot.height; ++v) {
        for (int u = 0; u < shot.width; ++u) {
            // Camera pixel centre relative to the image centre; undo the
            // keystone (x' = x / (1 + k y)), then the rotation and scale.
            const double xp = u + 0.5 - shot.width / 2.0;
            const double yp = v + 0.5 - shot.height / 2.0;
            const double denominator = 1.0 - shot.keystone * yp;
            const double xk = xp / denominator;
            const double yk = yp / denominator;
            const double xs = (cos_a * xk + sin_a * yk) / shot.scale + frame.width / 2.0 - 0.5;
            const double ys = (-sin_a * xk + cos_a * yk) / shot.scale + frame.height / 2.0 - 0.5;

            double value = shot.surround;
            if (xs >= -0.5 && ys >= -0.5 && xs <= frame.width - 0.5 && ys <= frame.height - 0.5) {
                const int x0 = std::clamp(static_cast<int>(std::floor(xs)), 0, frame.width - 1);
                const int y0 = std::clamp(static_cast<int>(std::floor(ys)), 0, frame.height - 1);
                const int x1 = std::min(x0 + 1, frame.width - 1);
                const int y1 = std::min(y0 + 1, frame.height - 1);
                const double fx = std::clamp(xs - x0, 0.0, 1.0);
                const double fy = std::clamp(ys - y0, 0.0, 1.0);
                value = (1 - fx) * (1 - fy) * frame.at(x0, y0) + fx * (1 - fy) * frame.at(x1, y0) +
                        (1 - fx) * fy * frame.at(x0, y1) + fx * fy * frame.at(x1, y1);
            }
            double level = shot.black + (shot.white - shot.black) * value / 255.0;
            if (shot.noise > 0) level += noise(random);
            photo.pixels[static_cast<std::size_t>(v) * photo.width + u] =
                static_cast<std::uint8_t>(std::clamp(std::lround(level), 0L, 255L));
        }
    }
    if (shot.blur) photo = qr::blur3x3(photo);
    if (shot.inverted) photo = qr::invert(photo);
    return photo;
}

}  // namespace glint::testing
