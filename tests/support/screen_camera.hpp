#pragma once

// A webcam or phone filming a screen of codes, written from how such a
// camera forms a picture and kept apart from the troubles of
// camera_shot.hpp: the screen's subpixel grid (moiré where the camera's
// pixels beat against it), a lens with barrel distortion looking at the
// screen in perspective, defocus (a disc) and motion blur, a rolling
// shutter that reads rows one after another (skew under motion, and rows
// of the next code frame when the screen changes during the readout),
// exposure, white balance and vignetting in linear light, shot and read
// noise, the camera's gamma, then MJPEG compression.
// Header-only so that benchmarks can use it too.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

#include "glint/base/bytes.hpp"

#include "glint/qr/image_ops.hpp"

namespace glint::testing {

struct ScreenCamera {
    int width = 1920;  // camera picture size
    int height = 1080;
    double fill = 0.9;  // share of the picture's width (or height) the screen takes
    double tilt_degrees = 0;  // the screen turned in the picture
    double yaw = 0;  // perspective: the right edge this much taller than the left (share)
    double pitch = 0;  // perspective: the bottom edge this much wider than the top (share)
    double barrel = 0;  // lens distortion k1 (negative: barrel) over the half diagonal
    double defocus_radius = 0;  // disc blur, camera pixels
    double motion_pixels = 0;  // blur length along the motion during the exposure
    double motion_angle_degrees = 0;
    double shutter_skew = 0;  // horizontal shift per row in camera pixels (rolling shutter under motion)
    double exposure = 1.0;  // gain on the screen's light (1: white just below clipping)
    std::array<double, 3> white_balance{1.0, 1.0, 1.0};  // R, G, B gains
    double screen_black = 0.02;  // light a dark screen pixel still gives (and glare)
    double vignetting = 0;  // light lost at the corners (share)
    double shot_noise = 0;  // noise σ at full white, in 8-bit levels (grows as the square root)
    double read_noise = 0;  // noise σ in 8-bit levels
    double gamma = 2.2;  // the camera's encoding: level = light^(1/gamma)
    int jpeg_quality = 0;  // 0: not compressed (compression is left to the caller)
    std::uint32_t seed = 1;
};

namespace screen_camera_detail {

// Subpixel stripes R, G, B across each screen pixel, with the dark matrix
// between them and a dark line under each row of pixels.
inline std::array<double, 3> subpixel_light(double fx, double fy) {
    std::array<double, 3> light{0, 0, 0};
    if (fy > 0.82) return light;
    const double third = fx * 3;
    const int channel = std::min(static_cast<int>(third), 2);
    if (third - channel < 0.78) light[channel] = 3.0 / 0.78 / 0.82;  // keeps a white pixel's mean light at 1
    return light;
}

// Solves the 8 unknowns of the homography taking `from` to `to`.
inline std::array<double, 9> homography(const std::array<std::array<double, 2>, 4>& from,
                                        const std::array<std::array<double, 2>, 4>& to) {
    double a[8][9] = {};
    for (int i = 0; i < 4; ++i) {
        const double x = from[i][0], y = from[i][1], u = to[i][0], v = to[i][1];
        const double r1[9] = {x, y, 1, 0, 0, 0, -u * x, -u * y, u};
        const double r2[9] = {0, 0, 0, x, y, 1, -v * x, -v * y, v};
        std::copy_n(r1, 9, a[2 * i]);
        std::copy_n(r2, 9, a[2 * i + 1]);
    }
    for (int c = 0; c < 8; ++c) {
        int pivot = c;
        for (int r = c + 1; r < 8; ++r) {
            if (std::abs(a[r][c]) > std::abs(a[pivot][c])) pivot = r;
        }
        for (int k = 0; k < 9; ++k) std::swap(a[c][k], a[pivot][k]);
        for (int r = 0; r < 8; ++r) {
            if (r == c) continue;
            const double f = a[r][c] / a[c][c];
            for (int k = c; k < 9; ++k) a[r][k] -= f * a[c][k];
        }
    }
    std::array<double, 9> h{};
    for (int i = 0; i < 8; ++i) h[i] = a[i][8] / a[i][i];
    h[8] = 1;
    return h;
}

// A normalised disc or line kernel as offsets and weights.
struct Tap {
    int dx, dy;
    double weight;
};

inline std::vector<Tap> blur_kernel(double disc_radius, double motion, double motion_angle) {
    std::vector<Tap> taps;
    const int reach = static_cast<int>(std::ceil(disc_radius + motion / 2)) + 1;
    const double ca = std::cos(motion_angle), sa = std::sin(motion_angle);
    double total = 0;
    for (int dy = -reach; dy <= reach; ++dy) {
        for (int dx = -reach; dx <= reach; ++dx) {
            // Distance to the motion segment, then the disc around it, over 4×4 subsamples.
            double weight = 0;
            for (int s = 0; s < 16; ++s) {
                const int sub_column = s % 4, sub_row = s / 4;
                const double x = dx + (sub_column + 0.5) / 4 - 0.5, y = dy + (sub_row + 0.5) / 4 - 0.5;
                const double along = std::clamp(x * ca + y * sa, -motion / 2, motion / 2);
                const double ex = x - along * ca, ey = y - along * sa;
                const double r = std::max(disc_radius, 0.5);
                weight += ex * ex + ey * ey <= r * r ? 1 : 0;
            }
            if (weight > 0) {
                taps.push_back({dx, dy, weight});
                total += weight;
            }
        }
    }
    for (Tap& t : taps) t.weight /= total;
    return taps;
}

}  // namespace screen_camera_detail

// One colour channel of the sensor blurred by the kernel's taps, clamped at the edges.
inline std::vector<float> blurred_channel(const std::vector<float>& channel, int w, int h,
                                          const std::vector<screen_camera_detail::Tap>& taps) {
    std::vector<float> out(static_cast<std::size_t>(w) * h);
    for (int v = 0; v < h; ++v) {
        for (int u = 0; u < w; ++u) {
            double acc = 0;
            for (const screen_camera_detail::Tap& tap : taps) {
                const int x = std::clamp(u + tap.dx, 0, w - 1), y = std::clamp(v + tap.dy, 0, h - 1);
                acc += tap.weight * channel[static_cast<std::size_t>(y) * w + x];
            }
            out[static_cast<std::size_t>(v) * w + u] = static_cast<float>(acc);
        }
    }
    return out;
}

// The picture the camera takes of `screen` (a grey frame shown one frame
// pixel per screen pixel). Rows the rolling shutter reads after
// `switch_row` see `next_screen` instead (the screen changed during the
// readout); a `switch_row` at or past the height keeps one frame.
inline qr::GreyImage film_screen(const qr::GreyImage& screen, const ScreenCamera& camera,
                                 const qr::GreyImage* next_screen = nullptr, int switch_row = 1 << 30) {
    using namespace screen_camera_detail;
    const int w = camera.width, h = camera.height;
    // The screen's corners in the picture: centred, scaled to `fill`,
    // turned, then pulled into perspective.
    const double scale = std::min(w * camera.fill / screen.width, h * camera.fill / screen.height);
    const double hw = screen.width * scale / 2, hh = screen.height * scale / 2;
    const double t = camera.tilt_degrees * std::numbers::pi / 180;
    std::array<std::array<double, 2>, 4> corners{};
    const double sx[4] = {-1, 1, 1, -1}, sy[4] = {-1, -1, 1, 1};
    for (int i = 0; i < 4; ++i) {
        double x = sx[i] * hw * (1 + camera.pitch * sy[i] / 2);
        double y = sy[i] * hh * (1 + camera.yaw * sx[i] / 2);
        corners[i] = {w / 2.0 + x * std::cos(t) - y * std::sin(t), h / 2.0 + x * std::sin(t) + y * std::cos(t)};
    }
    const std::array<std::array<double, 2>, 4> screen_corners{{{0.0, 0.0},
                                                               {double(screen.width), 0.0},
                                                               {double(screen.width), double(screen.height)},
                                                               {0.0, double(screen.height)}}};
    const std::array<double, 9> to_screen = homography(corners, screen_corners);

    // Linear light per channel, 2 × 2 samples a camera pixel.
    const std::size_t count = static_cast<std::size_t>(w) * h;
    std::array<std::vector<float>, 3> light;
    for (auto& channel : light) channel.assign(count, 0.0f);
    const double half_diagonal = std::hypot(w / 2.0, h / 2.0);
    for (int v = 0; v < h; ++v) {
        const qr::GreyImage& shown = v >= switch_row && next_screen != nullptr ? *next_screen : screen;
        const double skew = camera.shutter_skew * (v - h / 2.0);
        for (int u = 0; u < w; ++u) {
            std::array<double, 3> sum{0, 0, 0};
            for (int s = 0; s < 4; ++s) {
                const int sub_column = s % 2, sub_row = s / 2;
                double x = u + 0.25 + 0.5 * sub_column - w / 2.0, y = v + 0.25 + 0.5 * sub_row - h / 2.0;
                const double r2 = (x * x + y * y) / (half_diagonal * half_diagonal);
                x = x * (1 + camera.barrel * r2) + w / 2.0 - skew;
                y = y * (1 + camera.barrel * r2) + h / 2.0;
                const double d = to_screen[6] * x + to_screen[7] * y + to_screen[8];
                const double px = (to_screen[0] * x + to_screen[1] * y + to_screen[2]) / d;
                const double py = (to_screen[3] * x + to_screen[4] * y + to_screen[5]) / d;
                if (px < 0 || py < 0 || px >= shown.width || py >= shown.height) {
                    for (double& c : sum) c += 0.03;  // the bezel and the room
                    continue;
                }
                const int ix = static_cast<int>(px), iy = static_cast<int>(py);
                const double level = shown.at(ix, iy) / 255.0;
                const double emitted = camera.screen_black + (1 - camera.screen_black) * level * level;
                const std::array<double, 3> sub = subpixel_light(px - ix, py - iy);
                for (int c = 0; c < 3; ++c) sum[c] += emitted * (0.15 + 0.85 * sub[c]);
            }
            for (int c = 0; c < 3; ++c) light[c][static_cast<std::size_t>(v) * w + u] = static_cast<float>(sum[c] / 4);
        }
    }

    // Defocus and motion blur.
    if (camera.defocus_radius > 0 || camera.motion_pixels > 0) {
        const std::vector<Tap> taps = blur_kernel(camera.defocus_radius, camera.motion_pixels,
                                                  camera.motion_angle_degrees * std::numbers::pi / 180);
        for (auto& channel : light) channel = blurred_channel(channel, w, h, taps);
    }

    // Exposure, white balance, vignetting and noise in linear light, then
    // the camera's gamma and its luma.
    std::mt19937 random(camera.seed);
    std::normal_distribution<double> unit(0.0, 1.0);
    qr::GreyImage picture{w, h, Bytes(count)};
    constexpr double kLuma[3] = {0.299, 0.587, 0.114};
    for (int v = 0; v < h; ++v) {
        for (int u = 0; u < w; ++u) {
            const std::size_t i = static_cast<std::size_t>(v) * w + u;
            const double r2 = (std::pow(u - w / 2.0, 2) + std::pow(v - h / 2.0, 2)) / (half_diagonal * half_diagonal);
            const double falloff = 1 - camera.vignetting * r2;
            double y = 0;
            for (int c = 0; c < 3; ++c) {
                double e = light[c][i] * camera.exposure * camera.white_balance[c] * falloff * 0.92;
                e += (camera.shot_noise / 255.0) * std::sqrt(std::max(e, 0.0)) * unit(random);
                e += (camera.read_noise / 255.0) * unit(random);
                e = std::clamp(e, 0.0, 1.0);
                y += kLuma[c] * std::pow(e, 1 / camera.gamma);
            }
            picture.pixels[i] = static_cast<std::uint8_t>(std::clamp(std::lround(y * 255), 0L, 255L));
        }
    }
    return picture;
}

// The sender's screen the cameras film.
constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;

// The frame as the window shows it: scaled to fill the screen's height or
// width without smoothing, on the window's dark background.
inline qr::GreyImage on_screen(const qr::GreyImage& frame) {
    qr::GreyImage screen{kScreenWidth, kScreenHeight,
                         Bytes(static_cast<std::size_t>(kScreenWidth) * kScreenHeight, 24)};
    const double scale = std::min(kScreenWidth * 0.97 / frame.width, kScreenHeight * 0.97 / frame.height);
    const int w = static_cast<int>(frame.width * scale), h = static_cast<int>(frame.height * scale);
    const int x0 = (kScreenWidth - w) / 2, y0 = (kScreenHeight - h) / 2;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            screen.pixels[static_cast<std::size_t>(y0 + y) * kScreenWidth + x0 + x] =
                frame.at(std::min(static_cast<int>(x / scale), frame.width - 1),
                         std::min(static_cast<int>(y / scale), frame.height - 1));
        }
    }
    return screen;
}

struct Strength {
    const char* name;
    ScreenCamera camera;
};

// Held by hand at 20 to 40 cm: a mild camera is a good webcam on a stand,
// a hard one a phone held at an angle in a dim room.
inline std::vector<Strength> screen_camera_strengths() {
    ScreenCamera mild;
    mild.fill = 0.92;
    mild.tilt_degrees = 0.8;
    mild.yaw = 0.02;
    mild.pitch = 0.015;
    mild.barrel = -0.02;
    mild.defocus_radius = 0.7;
    mild.exposure = 0.95;
    mild.white_balance = {1.05, 1.0, 0.92};
    mild.vignetting = 0.15;
    mild.shot_noise = 3;
    mild.read_noise = 1.5;
    mild.jpeg_quality = 85;

    ScreenCamera medium = mild;
    medium.fill = 0.88;
    medium.tilt_degrees = -2.5;
    medium.yaw = -0.05;
    medium.pitch = 0.04;
    medium.barrel = -0.05;
    medium.defocus_radius = 1.2;
    medium.motion_pixels = 1.5;
    medium.motion_angle_degrees = 20;
    medium.shutter_skew = 0.004;
    medium.exposure = 0.7;
    medium.white_balance = {0.9, 1.0, 1.2};
    medium.screen_black = 0.05;
    medium.vignetting = 0.3;
    medium.shot_noise = 6;
    medium.read_noise = 3;
    medium.jpeg_quality = 75;

    ScreenCamera hard = medium;
    hard.fill = 0.85;
    hard.tilt_degrees = 4;
    hard.yaw = 0.09;
    hard.pitch = -0.06;
    hard.barrel = -0.08;
    hard.defocus_radius = 1.6;
    hard.motion_pixels = 2.5;
    hard.motion_angle_degrees = -35;
    hard.shutter_skew = -0.01;
    hard.exposure = 1.35;  // washed out: the screen's white clips
    hard.white_balance = {1.2, 1.0, 0.8};
    hard.screen_black = 0.1;
    hard.vignetting = 0.45;
    hard.shot_noise = 9;
    hard.read_noise = 4;
    hard.jpeg_quality = 60;
    return {{"mild", mild}, {"medium", medium}, {"hard", hard}};
}

}  // namespace glint::testing
