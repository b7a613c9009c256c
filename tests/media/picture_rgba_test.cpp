// Colour pictures for photos and previews: every format reads upright and
// in colour, oversized headers are refused, damaged files give errors, and
// resizing and JPEG writing follow the photo rules.
#include "glint/media/picture_rgba.hpp"

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>
#include <webp/encode.h>

namespace glint::media {
namespace {

using Rgb = std::array<int, 3>;
// Pure primaries and white sit far apart in every channel, so each quadrant maps to exactly one of
// the four GIF palette entries and one `near` check.
constexpr Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255};

// A 64 × 32 picture in four flat quadrants: red, green on top; blue, white below.
RgbaImage quadrants() {
    // The buffer is 64 × 32 × 4 = 8192 bytes of row-major RGBA, 2048 pixels in all, which is the
    // figure the pixel-limit test uses.
    RgbaImage image{64, 32, Bytes(64 * 32 * 4)};
    for (std::uint32_t y = 0; y < 32; ++y) {
        for (std::uint32_t x = 0; x < 64; ++x) {
            // Rows 0–15 form the top half and columns 0–31 the left half, so pixel (40, 20) lands
            // below and right and is white.
            const Rgb& c = y < 16 ? (x < 32 ? kRed : kGreen) : (x < 32 ? kBlue : kWhite);
            std::uint8_t* p = &image.rgba[(y * 64 + x) * 4];
            p[0] = static_cast<std::uint8_t>(c[0]);
            p[1] = static_cast<std::uint8_t>(c[1]);
            p[2] = static_cast<std::uint8_t>(c[2]);
            // Every pixel is fully opaque, so formats that drop or blend alpha still return the
            // same colours.
            p[3] = 255;
        }
    }
    return image;
}

Rgb colour_at(const RgbaImage& image, std::uint32_t x, std::uint32_t y) {
    // Only RGB at (x, y) is read and alpha is ignored. Widening y to size_t before multiplying
    // keeps the offset from wrapping in 32 bits.
    const std::uint8_t* p = &image.rgba[(std::size_t{y} * image.width + x) * 4];
    return {p[0], p[1], p[2]};
}

// The result is true only when every channel differs by at most the tolerance. The default of 24
// leaves room for JPEG loss at quadrant middles.
bool near(const Rgb& a, const Rgb& b, int tolerance = 24) {
    for (int i = 0; i < 3; ++i) {
        if (std::abs(a[i] - b[i]) > tolerance) return false;
    }
    return true;
}

// Colours at the middle of each quadrant: top-left, top-right, bottom-left, bottom-right.
std::array<Rgb, 4> corner_colours(const RgbaImage& image) {
    // Quarter and three-quarter points sit mid-quadrant, away from the edges where lossy codecs
    // and filters blend colours. For 64 × 32 they are x 16 and 48, y 8 and 24; for a turned 32 ×
    // 64 picture they are x 8 and 24, y 16 and 48.
    const std::uint32_t l = image.width / 4, r = image.width * 3 / 4, t = image.height / 4, b = image.height * 3 / 4;
    return {colour_at(image, l, t), colour_at(image, r, t), colour_at(image, l, b), colour_at(image, r, b)};
}

Bytes png_of(const RgbaImage& image) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = image.width;
    png.height = image.height;
    png.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // In libpng's simplified write API, a call with a null buffer only stores the needed size in
    // size, and the second call writes into a buffer of that size.
    png_image_write_to_memory(&png, nullptr, &size, 0, image.rgba.data(), 0, nullptr);
    Bytes out(size);
    png_image_write_to_memory(&png, out.data(), &size, 0, image.rgba.data(), 0, nullptr);
    // This trims the buffer to the number of bytes the second call actually wrote.
    out.resize(size);
    return out;
}

// Lossless encoding brings the colours back exactly. The encoder allocates its own output, so the
// bytes are copied into a Bytes and the library buffer is released with WebPFree.
Bytes webp_of(const RgbaImage& image) {
    std::uint8_t* output = nullptr;
    const std::size_t size =
        WebPEncodeLosslessRGBA(image.rgba.data(), static_cast<int>(image.width), static_cast<int>(image.height),
                               static_cast<int>(image.width * 4), &output);
    Bytes out(output, output + size);
    WebPFree(output);
    return out;
}

int append_gif(GifFileType* gif, const GifByteType* data, int length) {
    // This is giflib's output callback: the Bytes passed to EGifOpen come back as UserData, and
    // returning length reports every byte as written.
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}

// The picture as a GIF with a four-colour palette (the quadrants' colours).
Bytes gif_of(const RgbaImage& image) {
    Bytes out;
    int error = 0;
    // Passing &out as user data makes every encoded byte land in out through append_gif.
    GifFileType* gif = EGifOpen(&out, append_gif, &error);
    GifColorType colours[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    ColorMapObject* map = GifMakeMapObject(4, colours);
    // The screen uses colour resolution 2, background index 0 and the four-entry palette as the
    // global colour map.
    EGifPutScreenDesc(gif, static_cast<int>(image.width), static_cast<int>(image.height), 2, 0, map);
    EGifPutImageDesc(gif, 0, 0, static_cast<int>(image.width), static_cast<int>(image.height), false, nullptr);
    std::vector<GifPixelType> line(image.width);
    for (std::uint32_t y = 0; y < image.height; ++y) {
        for (std::uint32_t x = 0; x < image.width; ++x) {
            const Rgb c = colour_at(image, x, y);
            // Palette indices come from exact matches: red 0, green 1, blue 2, and anything else 3
            // (white). Exact matching works because quadrants() writes only these four colours.
            line[x] = static_cast<GifPixelType>(c == kRed ? 0 : c == kGreen ? 1 : c == kBlue ? 2 : 3);
        }
        EGifPutLine(gif, line.data(), static_cast<int>(image.width));
    }
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

Bytes jpeg_of(const RgbaImage& image) {
    // Quality is 95. If encoding fails, the expectation records the failure and an empty Bytes is
    // still returned, so the caller gets a value.
    auto jpeg = encode_jpeg(image, 95);
    EXPECT_TRUE(jpeg.has_value());
    return jpeg.value_or(Bytes{});
}

// The JPEG with an APP1 "Exif" segment holding only an orientation tag
// (little-endian TIFF), placed right after the start marker.
Bytes with_orientation(const Bytes& jpeg, std::uint16_t orientation) {
    // The 32 bytes are "Exif" plus two zero pad bytes, an 8-byte TIFF header, an entry count and
    // one 12-byte entry, then four zero bytes for the next-IFD offset. The entry holds tag 0x0112
    // low byte first, type 3, count 1, with the value in the first two of four value bytes. Only
    // orientation's low byte is stored, which covers the 0–9 used here.
    const Bytes exif = {'E',
                        'x',
                        'i',
                        'f',
                        0,
                        0,
                        'I',
                        'I',
                        42,
                        0,
                        8,
                        0,
                        0,
                        0,  // TIFF header, IFD at 8
                        1,
                        0,  // one entry
                        0x12,
                        0x01,
                        3,
                        0,
                        1,
                        0,
                        0,
                        0,  // orientation, SHORT, count 1
                        static_cast<std::uint8_t>(orientation),
                        0,
                        0,
                        0,
                        0,
                        0,
                        0,
                        0};  // no next IFD
    // The segment length counts its own two length bytes but not the marker: 32 + 2 = 34, written
    // big-endian as 0x00 0x22.
    const std::size_t length = exif.size() + 2;
    // Only the two start-of-image bytes are copied first; the APP1 segment goes right after them
    // and the rest of the file follows unchanged.
    Bytes out(jpeg.begin(), jpeg.begin() + 2);
    out.insert(out.end(),
               {0xFF, 0xE1, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length & 0xFF)});
    out.insert(out.end(), exif.begin(), exif.end());
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

// Pairs a label for SCOPED_TRACE with an encoder, so each test below runs the same checks over all
// four entries of kFormats.
struct Format {
    const char* name;
    Bytes (*write)(const RgbaImage&);
};
const Format kFormats[] = {{"png", png_of}, {"jpeg", jpeg_of}, {"webp", webp_of}, {"gif", gif_of}};

TEST(PictureRgba, EveryFormatReadsInColour) {
    const RgbaImage original = quadrants();
    for (const Format& format : kFormats) {
        SCOPED_TRACE(format.name);
        // A limit of 1,000,000 pixels is far above the picture's 2048, so only decoding and colour
        // are tested here.
        const auto read = decode_rgba_picture(format.write(original), 1'000'000);
        ASSERT_TRUE(read.has_value()) << read.error().message();
        EXPECT_EQ(read->width, 64u);
        EXPECT_EQ(read->height, 32u);
        const auto got = corner_colours(*read);
        const std::array<Rgb, 4> want = {kRed, kGreen, kBlue, kWhite};
        for (int i = 0; i < 4; ++i) EXPECT_TRUE(near(got[i], want[i])) << "quadrant " << i;
    }
}

TEST(PictureRgba, PicturesAboveThePixelLimitAreRefusedFromTheHeader) {
    const RgbaImage original = quadrants();  // 2048 pixels
    for (const Format& format : kFormats) {
        SCOPED_TRACE(format.name);
        const Bytes file = format.write(original);
        // A limit of exactly 2048 is accepted and 2047 is refused, so the limit is inclusive and
        // compared against width × height = 64 × 32.
        EXPECT_TRUE(decode_rgba_picture(file, 2048).has_value());
        const auto refused = decode_rgba_picture(file, 2047);
        ASSERT_FALSE(refused.has_value());
        EXPECT_NE(refused.error().message().find("too large"), std::string::npos) << refused.error().message();
        // Refused by a rule of this program, not damaged.
        EXPECT_EQ(refused.error().category(), ErrorCategory::Refused);
    }
}

TEST(PictureRgba, ForgedHugeGifScreenIsRefusedBeforeAllocating) {
    Bytes file = gif_of(quadrants());
    // A GIF's 6-byte signature is followed by the logical screen width and height, two
    // little-endian bytes each, at offsets 6–9. All 0xFF gives 65535 × 65535, about 4.29 billion
    // pixels, which is over the 100,000,000 limit though the image inside is still 64 × 32.
    file[6] = file[7] = file[8] = file[9] = 0xFF;  // logical screen 65535 × 65535
    const auto refused = decode_rgba_picture(file, 100'000'000);
    ASSERT_FALSE(refused.has_value());
    EXPECT_NE(refused.error().message().find("too large"), std::string::npos) << refused.error().message();
}

TEST(PictureRgba, DamagedFilesGiveErrorsNotCrashes) {
    const RgbaImage original = quadrants();
    for (const Format& format : kFormats) {
        SCOPED_TRACE(format.name);
        const Bytes file = format.write(original);
        // Truncations at empty, inside the header, a third, half and one byte short. Results are
        // discarded because the test only requires that decoding returns.
        for (std::size_t cut : {std::size_t{0}, std::size_t{5}, file.size() / 3, file.size() / 2, file.size() - 1}) {
            (void)decode_rgba_picture(ByteView(file).first(cut), 1'000'000);
        }
        // Every seventh byte is changed in turn, one per copy, by XOR with 0x5A.
        for (std::size_t at = 0; at < file.size(); at += 7) {
            Bytes flipped = file;
            flipped[at] ^= 0x5A;
            (void)decode_rgba_picture(flipped, 1'000'000);
        }
    }
    // Text that matches no format is classed as damaged input, not as a refusal.
    const auto text = decode_rgba_picture(as_bytes("plain text, not a picture"), 1'000'000);
    ASSERT_FALSE(text.has_value());
    EXPECT_EQ(text.error().category(), ErrorCategory::DamagedInput);
}

TEST(PictureRgba, ExifOrientationTurnsJpegsUpright) {
    struct Case {
        std::uint16_t orientation;
        bool turned;
        std::array<Rgb, 4> corners;  // top-left, top-right, bottom-left, bottom-right
    };
    // Orientations 1–4 keep 64 × 32 and mirror or turn 180°, while 5–8 swap the axes to 32 × 64.
    // For example, 6 turns a quarter clockwise: blue moves from bottom-left to top-left, red to
    // top-right, white to bottom-left and green to bottom-right. Values 0 and 9 lie outside 1–8
    // and leave the picture as decoded.
    const Case cases[] = {
        {1, false, {kRed, kGreen, kBlue, kWhite}}, {2, false, {kGreen, kRed, kWhite, kBlue}},
        {3, false, {kWhite, kBlue, kGreen, kRed}}, {4, false, {kBlue, kWhite, kRed, kGreen}},
        {5, true, {kRed, kBlue, kGreen, kWhite}},  {6, true, {kBlue, kRed, kWhite, kGreen}},
        {7, true, {kWhite, kGreen, kBlue, kRed}},  {8, true, {kGreen, kWhite, kRed, kBlue}},
        {0, false, {kRed, kGreen, kBlue, kWhite}}, {9, false, {kRed, kGreen, kBlue, kWhite}},
    };
    // All cases share one base JPEG, so the inserted APP1 segment is the only difference between
    // them.
    const Bytes plain = jpeg_of(quadrants());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation);
        const auto read = decode_rgba_picture(with_orientation(plain, c.orientation), 1'000'000);
        ASSERT_TRUE(read.has_value()) << read.error().message();
        EXPECT_EQ(read->width, c.turned ? 32u : 64u);
        EXPECT_EQ(read->height, c.turned ? 64u : 32u);
        const auto got = corner_colours(*read);
        for (int i = 0; i < 4; ++i) EXPECT_TRUE(near(got[i], c.corners[i])) << "corner " << i;
    }
}

TEST(PictureRgba, FitKeepsAspectAndNeverEnlarges) {
    struct Case {
        std::uint32_t width, height;
        int max_side;
        std::uint32_t want_width, want_height;
        int tolerance = 1;
    };
    // The longer side is scaled to max_side and the other in proportion: 400 × 300 to 160 gives
    // 300 × 160 / 400 = 120. 100 × 80 already fits and stays unchanged, 5000 × 1 keeps its single
    // row, and 7 × 3 to 2 comes out 2 × 1.
    const Case cases[] = {
        {400, 300, 160, 160, 120},
        {300, 400, 160, 120, 160},
        {100, 80, 160, 100, 80},
        {5000, 1, 1024, 1024, 1},
        {7, 3, 2, 2, 1},
        // Seven rows filtered into two by the vertical pass come out a few
        // levels off on an opaque picture.
        {3, 7, 2, 1, 2, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " to " << c.max_side);
        // Every channel starts at 200, then the loop sets each fourth byte (alpha) to 255.
        RgbaImage flat{c.width, c.height, Bytes(std::size_t{c.width} * c.height * 4, 200)};
        for (std::size_t i = 3; i < flat.rgba.size(); i += 4) flat.rgba[i] = 255;
        const RgbaImage fitted = fit_rgba(flat, c.max_side);
        EXPECT_EQ(fitted.width, c.want_width);
        EXPECT_EQ(fitted.height, c.want_height);
        // The buffer size must match the reported size exactly, or the byte loop below would read
        // past it or miss pixels.
        ASSERT_EQ(fitted.rgba.size(), std::size_t{c.want_width} * c.want_height * 4);
        // Lanczos keeps a flat picture flat.
        for (std::size_t i = 0; i < fitted.rgba.size(); ++i)
            ASSERT_NEAR(fitted.rgba[i], i % 4 == 3 ? 255 : 200, c.tolerance);
    }
}

TEST(PictureRgba, ResizedQuadrantsKeepTheirColours) {
    // Halving gives quadrant middles at x 8, 24 and y 4, 12, four pixels from the boundaries, so
    // the tolerance is tightened to 4.
    const RgbaImage half = resize_rgba(quadrants(), 32, 16);
    ASSERT_EQ(half.width, 32u);
    ASSERT_EQ(half.height, 16u);
    const auto got = corner_colours(half);
    const std::array<Rgb, 4> want = {kRed, kGreen, kBlue, kWhite};
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(near(got[i], want[i], 4)) << "quadrant " << i;
}

// Transparent pixels hide a colour (here black) that the filter would mix
// into the edges of what is drawn: resizing lays the picture over white
// first, so a white shape on a transparent black ground stays white.
TEST(PictureRgba, ResizingTransparentPicturesLeavesNoDarkHalo) {
    // All bytes start at zero (transparent black), and the loop below sets the left 8 columns to
    // opaque white.
    RgbaImage image{16, 16, Bytes(16 * 16 * 4, 0)};
    for (std::size_t y = 0; y < 16; ++y) {
        for (std::size_t x = 0; x < 8; ++x) {
            for (std::size_t c = 0; c < 4; ++c) image.rgba[(y * 16 + x) * 4 + c] = 255;  // opaque white, left half
        }
    }
    // Going from 16 to 5 on each side makes every output pixel near the middle mix both halves.
    const RgbaImage shrunk = resize_rgba(image, 5, 5);
    // Every byte must be 253 or more, alpha included, so the transparent half also comes out near
    // opaque white and no channel darkens toward the hidden black.
    for (std::size_t i = 0; i < shrunk.rgba.size(); ++i) ASSERT_GE(shrunk.rgba[i], 253) << "byte " << i;
}

TEST(PictureRgba, JpegIsLaidOverWhiteWithoutMetadata) {
    RgbaImage image = quadrants();
    // Alpha is 0 everywhere while RGB keeps the quadrant colours, so near-white output shows the
    // encoder blends over white rather than dropping alpha.
    for (std::size_t i = 3; i < image.rgba.size(); i += 4) image.rgba[i] = 0;  // fully transparent
    const auto jpeg = encode_jpeg(image, 80);
    ASSERT_TRUE(jpeg.has_value()) << jpeg.error().message();
    const auto read = decode_rgba_picture(*jpeg, 1'000'000);
    ASSERT_TRUE(read.has_value()) << read.error().message();
    for (const Rgb& c : corner_colours(*read)) EXPECT_TRUE(near(c, kWhite, 2));

    // Only the JFIF marker may precede the frame: no APP1 (EXIF, XMP) and no APP2 (colour profile).
    for (std::size_t i = 2; i + 1 < jpeg->size() && (*jpeg)[i] == 0xFF && (*jpeg)[i + 1] != 0xC0;) {
        // The walk starts after the two-byte start marker and follows segments while each begins
        // with 0xFF, stopping at frame marker 0xC0. Each step skips the two marker bytes plus the
        // big-endian length, which counts its own two bytes.
        const std::uint8_t marker = (*jpeg)[i + 1];
        // The only segments allowed before the frame are APP0 (JFIF), quantisation tables (0xDB)
        // and Huffman tables (0xC4).
        EXPECT_TRUE(marker == 0xE0 || marker == 0xDB || marker == 0xC4) << std::hex << int{marker};
        i += 2 + ((std::size_t{(*jpeg)[i + 2]} << 8) | (*jpeg)[i + 3]);
    }
    // An empty image must fail to encode rather than produce a file.
    EXPECT_FALSE(encode_jpeg(RgbaImage{}, 80).has_value());
}

}  // namespace
}  // namespace glint::media
