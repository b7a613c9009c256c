// Prints a page to an image the way a printer driver would rasterise it,
// reads every code back and rebuilds the bytes with the light receiver.
#include <gtest/gtest.h>

#include <ZXing/ReadBarcode.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <regex>
#include <set>

#include "glint/codes/light_receiver.hpp"
#include "glint/lock/envelope.hpp"
#include "glint/paper/paper_layout.hpp"
#include "glint/paper/paper_page.hpp"
#include "glint/qr/find_codes.hpp"
#include "paper_pdf_reading.hpp"
#include "qr/code_readers.hpp"

namespace glint::paper {
namespace {

struct GreyPage {
    int width = 0;
    int height = 0;
    Bytes pixels;
};

// Renders the page with pdftoppm into a binary PGM and reads it.
std::optional<GreyPage> render(ByteView pdf, int dpi) {
    ScratchDir dir;
    write_file(dir.path() / "page.pdf", pdf);
    const std::string command = "pdftoppm -r " + std::to_string(dpi) + " -gray -singlefile '" +
                                (dir.path() / "page.pdf").string() + "' '" + (dir.path() / "page").string() + "'";
    if (std::system(command.c_str()) != 0) return std::nullopt;
    const Bytes pgm = read_file(dir.path() / "page.pgm");
    const std::string text(pgm.begin(), pgm.end());
    std::smatch m;
    static const std::regex head(R"(^P5\s+(\d+)\s+(\d+)\s+255\s)");
    if (!std::regex_search(text, m, head)) return std::nullopt;
    GreyPage page{std::stoi(m[1]), std::stoi(m[2]), {}};
    const std::size_t start = static_cast<std::size_t>(m.length(0));
    if (pgm.size() - start != static_cast<std::size_t>(page.width) * page.height) return std::nullopt;
    page.pixels.assign(pgm.begin() + static_cast<std::ptrdiff_t>(start), pgm.end());
    return page;
}

struct Cell {
    double left = 0, bottom = 0, side = 0;  // points
};

// Each code's cell, from the first rectangle drawn for it: the top-left
// module of a code is always dark (finder pattern), so that rectangle starts
// at (left + 4 modules, top - 5 modules - 0.02).
std::vector<Cell> cells_of(ByteView pdf, std::size_t bytes_len) {
    const std::string content = content_stream_of(pdf).value_or("");
    const double width = 4.0 * paper_cut(bytes_len).version + 17;
    std::vector<std::pair<double, double>> corners;  // (x, y) of each code's first rectangle
    static const std::regex rect(R"(([0-9.]+) ([0-9.]+) [0-9.]+ [0-9.]+ re\n)");
    std::size_t pos = content.find("0 g\n");
    while (pos != std::string::npos) {
        const std::size_t end = content.find("f\n", pos);
        if (end == std::string::npos) break;
        const std::string chunk = content.substr(pos, end - pos);
        std::smatch m;
        if (std::regex_search(chunk, m, rect)) corners.emplace_back(std::stod(m[1]), std::stod(m[2]));
        pos = end + 2;
    }
    if (corners.size() < 2) return {};
    const double side = corners[1].first - corners[0].first;  // codes 1 and 2 share a row
    const double module = side / (width + 8);
    std::vector<Cell> cells;
    for (auto [x, y] : corners) {
        const double top = y + 0.02 + 5 * module;
        cells.push_back({x - 4 * module, top - side, side});
    }
    return cells;
}

void blank(GreyPage& page, const Cell& cell, int dpi) {
    const double scale = dpi / 72.0;
    const int x0 = static_cast<int>(cell.left * scale), x1 = static_cast<int>((cell.left + cell.side) * scale);
    const int y1 = page.height - static_cast<int>(cell.bottom * scale);
    const int y0 = page.height - static_cast<int>((cell.bottom + cell.side) * scale);
    for (int y = std::max(0, y0); y < std::min(page.height, y1); ++y) {
        for (int x = std::max(0, x0); x < std::min(page.width, x1); ++x)
            page.pixels[std::size_t(y) * page.width + x] = 255;
    }
}

std::optional<Bytes> read_code(const Bytes& pixels, int width, int height) {
    const ZXing::ImageView view(pixels.data(), width, height, ZXing::ImageFormat::Lum);
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setTryHarder(true);
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    if (!result.isValid()) return std::nullopt;
    return Bytes(result.bytes().begin(), result.bytes().end());
}

// The image twice as large, by bilinear interpolation.
Bytes enlarged(const Bytes& pixels, int width, int height) {
    Bytes out(std::size_t(4) * width * height);
    for (int y = 0; y < 2 * height; ++y) {
        for (int x = 0; x < 2 * width; ++x) {
            const double sx = std::clamp((x + 0.5) / 2 - 0.5, 0.0, width - 1.0);
            const double sy = std::clamp((y + 0.5) / 2 - 0.5, 0.0, height - 1.0);
            const int ix = std::min(static_cast<int>(sx), width - 2), iy = std::min(static_cast<int>(sy), height - 2);
            const double fx = sx - ix, fy = sy - iy;
            auto at = [&](int a, int b) { return static_cast<double>(pixels[std::size_t(b) * width + a]); };
            const double v = at(ix, iy) * (1 - fx) * (1 - fy) + at(ix + 1, iy) * fx * (1 - fy) +
                             at(ix, iy + 1) * (1 - fx) * fy + at(ix + 1, iy + 1) * fx * fy;
            out[std::size_t(y) * 2 * width + x] = static_cast<std::uint8_t>(std::lround(v));
        }
    }
    return out;
}

// Reads the one code inside a cell, cropped from the page; at low resolution
// (about 2 pixels per module at 150 dpi) the reader needs the crop enlarged.
std::optional<Bytes> read_cell(const GreyPage& page, const Cell& cell, int dpi) {
    const double scale = dpi / 72.0;
    const int x0 = std::max(0, static_cast<int>(cell.left * scale));
    const int x1 = std::min(page.width, static_cast<int>((cell.left + cell.side) * scale) + 1);
    const int y0 = std::max(0, page.height - static_cast<int>((cell.bottom + cell.side) * scale) - 1);
    const int y1 = std::min(page.height, page.height - static_cast<int>(cell.bottom * scale));
    if (x1 - x0 < 2 || y1 - y0 < 2) return std::nullopt;
    const int width = x1 - x0, height = y1 - y0;
    Bytes crop;
    for (int y = y0; y < y1; ++y) {
        const auto row = page.pixels.begin() + static_cast<std::ptrdiff_t>(std::size_t(y) * page.width);
        crop.insert(crop.end(), row + x0, row + x1);
    }
    if (auto code = read_code(crop, width, height)) return code;
    return read_code(enlarged(crop, width, height), 2 * width, 2 * height);
}

bool is_header_packet(const Bytes& packet) { return packet.size() == 74 && packet[5] == 0; }

struct ReadBack {
    std::vector<std::optional<Bytes>> packets;  // per code, in print order
    std::optional<Bytes> payload;
};

ReadBack read_back(const PaperResult& page, std::size_t bytes_len, int dpi, const std::set<std::size_t>& blanked) {
    ReadBack out;
    auto image = render(page.pdf, dpi);
    EXPECT_TRUE(image.has_value());
    if (!image) return out;
    const std::vector<Cell> cells = cells_of(page.pdf, bytes_len);
    EXPECT_EQ(cells.size(), page.codes);
    for (std::size_t i : blanked) blank(*image, cells.at(i), dpi);
    codes::LightReceiver receiver;
    for (const Cell& cell : cells) {
        out.packets.push_back(read_cell(*image, cell, dpi));
        if (out.packets.back()) {
            codes::PushOutcome outcome = receiver.push(*out.packets.back());
            if (outcome.kind == codes::PushOutcome::Kind::Complete && outcome.payload) out.payload = *outcome.payload;
        }
    }
    return out;
}

class PaperRoundTrip : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        if (!have_tool("pdftoppm")) GTEST_SKIP() << "pdftoppm is not installed";
    }
};

TEST_P(PaperRoundTrip, EveryCodeReadsBackAndRebuildsTheBytes) {
    const int dpi = GetParam();
    for (std::size_t n : {std::size_t{100}, std::size_t{9072}}) {
        Bytes bytes(n);
        for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
        for (bool letter : {false, true}) {
            auto page = make_paper_pdf(bytes, PaperInfo{.title = "Round trip", .letter = letter});
            ASSERT_TRUE(page.has_value());
            const ReadBack back = read_back(*page, n, dpi, {});
            ASSERT_EQ(back.packets.size(), page->codes);
            for (std::size_t i = 0; i < back.packets.size(); ++i) {
                EXPECT_TRUE(back.packets[i].has_value())
                    << "code " << i + 1 << " of " << n << " bytes at " << dpi << (letter ? " dpi, Letter" : " dpi, A4");
            }
            // The header is printed first and again near the middle.
            const std::size_t middle = (page->codes - 1) / 2 + 1;
            for (std::size_t i = 0; i < back.packets.size(); ++i) {
                if (!back.packets[i]) continue;
                EXPECT_EQ(is_header_packet(*back.packets[i]), i == 0 || i == middle) << i;
            }
            ASSERT_TRUE(back.payload.has_value()) << n << " bytes at " << dpi << " dpi";
            EXPECT_EQ(*back.payload, bytes);
        }
    }
}

TEST_P(PaperRoundTrip, TwoCodesMissing) {
    const int dpi = GetParam();
    struct Case {
        std::size_t n;
        std::set<std::size_t> blanked;
    };
    // 100 bytes: header, source, repair, repair, header, repair, repair.
    // 9072 bytes: header, 14 sources, header among them, then 4 repairs.
    const Case cases[] = {{100, {0, 1}}, {100, {4, 6}}, {9072, {0, 5}}, {9072, {3, 17}}};
    for (const Case& c : cases) {
        const Bytes bytes = lock::lock_payload(Bytes(c.n - 68, 0x5A), "paper password").value();
        auto page = make_paper_pdf(bytes, {});
        ASSERT_TRUE(page.has_value());
        EXPECT_TRUE(page->protected_page);
        const ReadBack back = read_back(*page, c.n, dpi, c.blanked);
        for (std::size_t i : c.blanked) EXPECT_FALSE(back.packets.at(i).has_value());
        ASSERT_TRUE(back.payload.has_value()) << c.n << " bytes at " << dpi << " dpi";
        EXPECT_EQ(*back.payload, bytes);
    }
}

// A page scanned at a low resolution, handed in as a picture: the finder
// reads every code of the page, at least what one zbar call over the whole
// scan reads. Below 150 dpi the page is smaller than a camera frame, and
// its picture must not be searched as one frame of a single code.
TEST(PaperScan, LowResolutionScansReadEveryCode) {
    if (!have_tool("pdftoppm")) GTEST_SKIP() << "pdftoppm is not installed";
    // A payload of an 8-code page (two source codes, four repairs, the header twice).
    Bytes bytes(900);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 13 + i / 97);
    for (const bool letter : {false, true}) {
        const auto page = make_paper_pdf(bytes, PaperInfo{.title = "Low resolution", .letter = letter});
        ASSERT_TRUE(page.has_value());
        ASSERT_EQ(page->codes, 8u) << paper_cut(bytes.size()).source << " sources";
        for (const int dpi : {100, 120, 400}) {
            const auto image = render(page->pdf, dpi);
            ASSERT_TRUE(image.has_value());
            qr::CameraFrame picture{image->width, image->height, image->pixels, true, true};
            const std::vector<Bytes> found = qr::find_codes(picture, 1, 1);
            const std::set<Bytes> read(found.begin(), found.end());
            // The header is printed twice: 7 distinct codes.
            EXPECT_EQ(read.size(), 7u) << dpi << (letter ? " dpi, Letter" : " dpi, A4");
            for (const Bytes& code : qr::read_codes_secondary(picture)) {
                EXPECT_TRUE(read.contains(code)) << "a code zbar reads is missing at " << dpi << " dpi";
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Dpi, PaperRoundTrip, ::testing::Values(150, 300));

}  // namespace
}  // namespace glint::paper
