// Speed and recall of the code finder on 1920 × 1080 grey camera images of
// the three frame shapes the sender uses most: max (12 codes of version 25),
// turbo (6 of version 20) and reliable (1 of version 10). Prints, per
// shape, the time of one search on a clean image and over a degraded set
// (scale, tilt, perspective, exposure, noise, focus, JPEG), with the share
// of codes read.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include <jpeglib.h>

#include <fmt/format.h>

#include "../tests/core/finder/camera_shot.hpp"
#include "light/frame_image.hpp"
#include "qr/find_codes.hpp"
#include "qr/qr_code.hpp"

namespace {

using glint::Bytes;
using glint::GreyImage;
using glint::testing::Shot;

constexpr int camera_width = 1920;
constexpr int camera_height = 1080;

struct FrameShape {
    const char* name;
    int version;
    int columns;
    int rows;
    double fill;  // share of the camera's height the frame takes
};

std::vector<Bytes> frame_payloads(const FrameShape& shape, std::uint32_t seed) {
    const std::size_t length = glint::symbol_size(shape.version, glint::kEccL).value() + 14;
    std::mt19937 random(seed);
    std::vector<Bytes> payloads;
    for (int i = 0; i < shape.columns * shape.rows; ++i) {
        Bytes p(length);
        for (auto& b : p) b = static_cast<std::uint8_t>(random());
        std::copy_n("GPF1", 4, p.begin());
        payloads.push_back(std::move(p));
    }
    return payloads;
}

GreyImage draw(const FrameShape& shape, const std::vector<Bytes>& payloads) {
    std::vector<glint::QrSymbol> codes;
    for (const Bytes& p : payloads) codes.push_back(glint::encode_code(p, shape.version, glint::kEccL).value());
    const glint::FrameImage rgba = glint::render_frame_image(codes, shape.columns, shape.rows, 1);
    GreyImage grey{static_cast<int>(rgba.width), static_cast<int>(rgba.height), Bytes(rgba.width * rgba.height)};
    for (std::size_t i = 0; i < grey.pixels.size(); ++i) grey.pixels[i] = rgba.rgba[4 * i];
    return grey;
}

// Compress to JPEG and back, as a camera's MJPEG stream would.
GreyImage through_jpeg(const GreyImage& image, int quality) {
    jpeg_compress_struct c{};
    jpeg_error_mgr error{};
    c.err = jpeg_std_error(&error);
    jpeg_create_compress(&c);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = image.width;
    c.image_height = image.height;
    c.input_components = 1;
    c.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<std::uint8_t*>(image.pixels.data()) + c.next_scanline * image.width;
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);

    jpeg_decompress_struct d{};
    d.err = jpeg_std_error(&error);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, buffer, size);
    jpeg_read_header(&d, TRUE);
    jpeg_start_decompress(&d);
    GreyImage out{image.width, image.height, Bytes(image.pixels.size())};
    while (d.output_scanline < d.output_height) {
        JSAMPROW row = out.pixels.data() + d.output_scanline * out.width;
        jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    free(buffer);
    return out;
}

struct Measure {
    std::vector<double> milliseconds;
    int codes = 0;
    int read = 0;

    void add(double ms, int expected, int found) {
        milliseconds.push_back(ms);
        codes += expected;
        read += found;
    }
    void print(const char* what) {
        std::ranges::sort(milliseconds);
        const double median = milliseconds[milliseconds.size() / 2];
        fmt::print("  {:<9} {:3} searches  median {:6.1f} ms  worst {:6.1f} ms  read {:4}/{:<4} ({:5.1f}%)\n", what,
                   milliseconds.size(), median, milliseconds.back(), read, codes, 100.0 * read / codes);
    }
};

int count_read(const std::vector<Bytes>& found, const std::vector<Bytes>& expected) {
    return static_cast<int>(std::ranges::count_if(expected, [&](const Bytes& p) {
        return std::ranges::binary_search(found, p);
    }));
}

double search(const GreyImage& image, const FrameShape& shape, std::vector<Bytes>& found) {
    const auto start = std::chrono::steady_clock::now();
    found = glint::find_codes(image.width, image.height, image.width, image.pixels, shape.columns, shape.rows);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

Shot degraded_shot(double base_scale, int index) {
    std::mt19937 random(1000 + index);
    auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(random); };
    Shot s;
    s.width = camera_width;
    s.height = camera_height;
    s.scale = base_scale * uniform(0.9, 1.0);
    s.angle_degrees = uniform(-3, 3);
    s.keystone = uniform(0, 0.00008);
    struct Exposure {
        int black, white;
    };
    constexpr Exposure exposures[] = {{25, 225}, {5, 80}, {80, 170}, {60, 255}};
    const Exposure e = exposures[index % 4];
    s.black = e.black;
    s.white = e.white;
    s.noise = uniform(2, 6);
    s.blur = index % 3 == 1;
    s.seed = static_cast<std::uint32_t>(index + 1);
    return s;
}

void run_shape(const FrameShape& shape, int degraded_count) {
    const auto payloads = frame_payloads(shape, 7);
    auto expected = payloads;
    std::ranges::sort(expected);
    const GreyImage frame = draw(shape, payloads);
    const double base_scale = std::min(camera_height * shape.fill / frame.height, camera_width * 0.95 / frame.width);
    fmt::print("{}: {} × v{} ({} × {}), {:.2f} camera pixels per module\n", shape.name, payloads.size(), shape.version,
               shape.columns, shape.rows, base_scale);

    Shot clean;
    clean.width = camera_width;
    clean.height = camera_height;
    clean.scale = base_scale;
    clean.black = 20;
    clean.white = 235;
    const GreyImage clean_image = glint::testing::photograph(frame, clean);
    Measure clean_measure;
    std::vector<Bytes> found;
    for (int i = 0; i < 15; ++i) {
        const double ms = search(clean_image, shape, found);
        clean_measure.add(ms, static_cast<int>(expected.size()), count_read(found, expected));
    }
    clean_measure.print("clean");

    Measure degraded;
    for (int i = 0; i < degraded_count; ++i) {
        GreyImage image = glint::testing::photograph(frame, degraded_shot(base_scale, i));
        if (i % 2 == 0) image = through_jpeg(image, 75);
        const double ms = search(image, shape, found);
        degraded.add(ms, static_cast<int>(expected.size()), count_read(found, expected));
    }
    degraded.print("degraded");
}

}  // namespace

int main(int argc, char** argv) {
    const int degraded_count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 24;
    const FrameShape shapes[] = {
        {"max", 25, 4, 3, 0.98},
        {"turbo", 20, 3, 2, 0.9},
        {"reliable", 10, 1, 1, 0.6},
    };
    for (const FrameShape& shape : shapes) run_shape(shape, degraded_count);
}
