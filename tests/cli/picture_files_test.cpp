// Pictures handed to `glint decode`: JPEGs that libjpeg gives up on, or
// that would keep it busy for minutes, are refused with a reason.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <jpeglib.h>

#include <gtest/gtest.h>

#include "grey_image_files.hpp"

namespace glint::cli {
namespace {

// A progressive JPEG of a grey gradient, with libjpeg's usual scans or,
// when `many_scans`, one scan per coefficient and bit (569 scans).
std::vector<std::uint8_t> progressive_jpeg(bool many_scans) {
    constexpr int side = 32;
    jpeg_compress_struct c{};
    jpeg_error_mgr error{};
    c.err = jpeg_std_error(&error);
    jpeg_create_compress(&c);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = side;
    c.image_height = side;
    c.input_components = 1;
    c.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&c);
    std::vector<jpeg_scan_info> scans;
    if (many_scans) {
        // DC first at 8 dropped bits, then refined bit by bit; every AC
        // coefficient first at 8 dropped bits, then refined bit by bit.
        scans.push_back({1, {0}, 0, 0, 0, 8});
        for (int bit = 8; bit > 0; --bit) scans.push_back({1, {0}, 0, 0, bit, bit - 1});
        for (int k = 1; k < 64; ++k) {
            scans.push_back({1, {0}, k, k, 0, 8});
            for (int bit = 8; bit > 0; --bit) scans.push_back({1, {0}, k, k, bit, bit - 1});
        }
        c.scan_info = scans.data();
        c.num_scans = static_cast<int>(scans.size());
    } else {
        jpeg_simple_progression(&c);
    }
    jpeg_start_compress(&c, TRUE);
    std::vector<std::uint8_t> row(side);
    while (c.next_scanline < c.image_height) {
        for (int x = 0; x < side; ++x) row[x] = static_cast<std::uint8_t>(x * 8 + c.next_scanline);
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::vector<std::uint8_t> bytes(buffer, buffer + size);
    std::free(buffer);
    return bytes;
}

std::filesystem::path write_temporary(const std::vector<std::uint8_t>& bytes, const std::string& name) {
    const auto path = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()) + ".jpg");
    std::FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    return path;
}

TEST(PictureFiles, ProgressiveJpegsReadUnlessTheyHoldTooManyScans) {
    const auto usual = write_temporary(progressive_jpeg(false), "usual-scans");
    const auto forged = write_temporary(progressive_jpeg(true), "many-scans");
    const auto read_usual = read_grey_picture(usual);
    const auto read_forged = read_grey_picture(forged);
    std::filesystem::remove(usual);
    std::filesystem::remove(forged);

    ASSERT_TRUE(read_usual.has_value()) << read_usual.error();
    EXPECT_EQ(read_usual->width, 32u);
    EXPECT_EQ(read_usual->luma.size(), 32u * 32u);
    ASSERT_FALSE(read_forged.has_value());
    EXPECT_NE(read_forged.error().find("more than 300 scans"), std::string::npos) << read_forged.error();
}

}  // namespace
}  // namespace glint::cli
