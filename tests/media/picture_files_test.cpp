// Pictures handed to `glint decode`: JPEGs that libjpeg gives up on, or
// that would keep it busy for minutes, are refused with a reason.
#include "glint/media/picture_files.hpp"

#include <cstdio>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/jpeg_writer.hpp"
#include "support/temp_dir.hpp"

namespace glint::media {
namespace {

// A 32 × 32 grey gradient as a progressive JPEG, with libjpeg's usual scans
// or, when `many_scans`, one scan per coefficient and bit (569 scans).
Bytes progressive_jpeg(bool many_scans) {
    constexpr int side = 32;
    qr::CameraFrame gradient{side, side, Bytes(side * side)};
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) gradient.pixels[y * side + x] = static_cast<std::uint8_t>(x * 8 + y);
    }
    return testing::grey_jpeg(gradient, 75,
                              many_scans ? testing::JpegScans::every_bit : testing::JpegScans::progressive);
}

std::filesystem::path write_file(const std::filesystem::path& path, const Bytes& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    return path;
}

TEST(PictureFiles, ProgressiveJpegsReadUnlessTheyHoldTooManyScans) {
    const TempDir folder;
    const auto read_usual = read_grey_picture(write_file(folder.path() / "usual-scans.jpg", progressive_jpeg(false)));
    const auto read_forged = read_grey_picture(write_file(folder.path() / "many-scans.jpg", progressive_jpeg(true)));

    ASSERT_TRUE(read_usual.has_value()) << read_usual.error().message();
    EXPECT_EQ(read_usual->width, 32);
    EXPECT_EQ(read_usual->pixels.size(), 32u * 32u);
    ASSERT_FALSE(read_forged.has_value());
    EXPECT_NE(read_forged.error().message().find("more than 300 scans"), std::string::npos)
        << read_forged.error().message();
}

}  // namespace
}  // namespace glint::media
