// The smaller photo: which files are offered, the sizes of the copy, its
// name, and the choice indices read from the settings.
#include "state/photo_copy.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "glint/media/picture_rgba.hpp"
#include "glint/pack/pack.hpp"
#include "test_support.hpp"

namespace glint::desktop {
namespace {

// Builds a uniform image; std::size_t{width} makes the width × height × 4 product in size_t rather
// than 32-bit, so large sizes do not wrap.
RgbaImage flat(std::uint32_t width, std::uint32_t height) {
    return RgbaImage{width, height, Bytes(std::size_t{width} * height * 4, 180)};
}

TEST(PhotoCopy, NamesAndChoices) {
    const std::pair<const char*, bool> names[] = {{"Photo.JPG", true}, {"a.jpeg", true},      {"b.png", true},
                                                  {"c.WebP", true},    {"photo.HEIC", false}, {"d.heif", false},
                                                  {"jpg", false},      {"e.jpg.txt", false},  {"anim.gif", false}};
    // Only .jpg, .jpeg, .png and .webp in any letter case qualify, and only the last extension
    // counts: "e.jpg.txt" is refused and a bare "jpg" has no extension.
    for (const auto& [name, shrinkable] : names) EXPECT_EQ(is_shrinkable_photo_name(name), shrinkable) << name;
    // The last extension is replaced by .jpg, and an empty stem falls back to "photo".
    EXPECT_EQ(smaller_photo_name("/x/diagram.png"), "diagram.jpg");
    EXPECT_EQ(smaller_photo_name("/x/.jpg"), "photo.jpg");
    EXPECT_EQ(smaller_photo_name("/x/holiday.2024.jpeg"), "holiday.2024.jpg");
    // Index 7 gives 1024, the same longest side index 3 gives in the sizes test below.
    EXPECT_EQ(photo_longest_side(7), 1024);  // read as "Small"
    EXPECT_EQ(photo_jpeg_quality(9), 50);  // read as "Low"
    EXPECT_EQ(photo_size_label(2), "Medium");
}

TEST(PhotoCopy, ShrinkingSizes) {
    struct Case {
        std::uint32_t width, height;
        std::uint8_t size_index;
        std::uint32_t want_width, want_height;
    };
    // Index 2 caps the longest side at 1600, so 3200×2400 becomes 1600×1200; index 3 caps it at
    // 1024, turning 5000×1 into 1024×0.2, which is raised to 1.
    const Case cases[] = {
        {3200, 2400, 2, 1600, 1200},  // Medium
        {2400, 3200, 2, 1200, 1600}, {1000, 800, 2, 1000, 800},  // smaller already: only re-encoded
        {5000, 1, 3, 1024, 1},  // the short side never drops below 1
        {3000, 2000, 0, 3000, 2000},  // Original
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " at " << int{c.size_index});
        auto jpeg = shrink_photo(flat(c.width, c.height), c.size_index, 1);
        ASSERT_TRUE(jpeg.has_value()) << jpeg.error().message();
        // The JPEG is decoded again so the sizes checked are those actually written.
        auto read = media::decode_rgba_picture(*jpeg, 100'000'000);
        ASSERT_TRUE(read.has_value()) << read.error().message();
        EXPECT_EQ(read->width, c.want_width);
        EXPECT_EQ(read->height, c.want_height);
    }
}

TEST(PhotoCopy, OfferedOnlyAboveTheThresholdAndPackedUnderTheJpgName) {
    testing::TempDir dir;
    auto jpeg = media::encode_jpeg(flat(64, 48), 90);
    ASSERT_TRUE(jpeg.has_value());
    const auto write = [&](const char* name, std::size_t size) {
        Bytes bytes = *jpeg;
        bytes.resize(size, 0);  // bytes after the end marker are ignored by readers
        std::ofstream(dir.path() / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return dir.path() / name;
    };
    // The threshold is 500 KB of 1024 bytes: exactly 512000 bytes is not offered, one more byte
    // is, and a HEIC file is refused at any size.
    EXPECT_FALSE(make_photo_offer(write("exact.jpg", 500 * 1024), 500).has_value());
    EXPECT_FALSE(make_photo_offer(write("big.heic", 500 * 1024 + 1), 500).has_value());
    auto offer = make_photo_offer(write("big.JPG", 500 * 1024 + 1), 500);
    ASSERT_TRUE(offer.has_value());
    ASSERT_TRUE(offer->image);
    EXPECT_EQ(offer->image->width, 64u);
    EXPECT_EQ(offer->file_size, 500u * 1024 + 1);

    // Size index 2 and quality index 1; the pack takes the lower-case .jpg name of the offered
    // file.
    auto smaller = make_smaller_photo_pack(*offer, 2, 1);
    ASSERT_TRUE(smaller.has_value()) << smaller.error();
    auto pack = pack::read_pack(smaller->payload);
    ASSERT_TRUE(pack.has_value());
    EXPECT_EQ(pack->manifest.name, "big.jpg");
    EXPECT_EQ(pack->manifest.entries.at(0).path, "big.jpg");
    EXPECT_EQ(smaller->smaller_size, pack->payload.size());
}

}  // namespace
}  // namespace glint::desktop
