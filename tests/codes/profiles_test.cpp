#include "glint/codes/profiles.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include "glint/codes/transfer_rate.hpp"

namespace glint::codes {
namespace {

TEST(Profiles, NamesIgnoreCaseAndFallBackToReliable) {
    struct Case {
        const char* name;
        SpeedProfile profile;
    };
    const Case cases[] = {
        {"reliable", SpeedProfile::Reliable}, {"balanced", SpeedProfile::Balanced},
        {"BaLanced", SpeedProfile::Balanced}, {"turbo", SpeedProfile::Turbo},
        {"Turbo", SpeedProfile::Turbo},       {"DENSE", SpeedProfile::Turbo},
        {"max", SpeedProfile::Max},           {"MAX", SpeedProfile::Max},
        {"fast", SpeedProfile::Reliable},     {"", SpeedProfile::Reliable},
        {"custom", SpeedProfile::Reliable},   {"turbo ", SpeedProfile::Reliable},
    };
    for (const auto& c : cases) EXPECT_EQ(profile_from_name(c.name), c.profile) << c.name;
    EXPECT_EQ(speed_from_name("custom"), SpeedChoice::Custom);
    EXPECT_EQ(speed_from_name("Custom"), SpeedChoice::Reliable);
    EXPECT_EQ(speed_from_name("DENSE"), SpeedChoice::Turbo);
    EXPECT_TRUE(is_custom_speed("custom"));
    EXPECT_FALSE(is_custom_speed("Custom"));
    EXPECT_FALSE(is_custom_speed("custom "));
}

TEST(Profiles, GridsForScreens) {
    struct Case {
        SpeedProfile profile;
        std::uint32_t width, height;
        LightParams expected;
    };
    const Case cases[] = {
        // Landscape full-HD area: reliable and balanced put two codes side
        // by side (a third would pass their modules-across limit); turbo's
        // 2 × 2 grid is 206 modules each way, within its 270.
        {SpeedProfile::Reliable, 1920, 940, {10, 10, 2, 1, qr::kEccL}},
        {SpeedProfile::Balanced, 1920, 940, {12, 16, 2, 1, qr::kEccL}},
        {SpeedProfile::Turbo, 1920, 940, {12, 20, 2, 2, qr::kEccL}},
        // The default window (1180 × 760 points less the texts) and a taller
        // one: the same grid, not a smaller one.
        {SpeedProfile::Reliable, 1180, 620, {10, 10, 2, 1, qr::kEccL}},
        {SpeedProfile::Reliable, 1180, 860, {10, 10, 2, 1, qr::kEccL}},
        // A square area: two codes, one above the other (the first of the
        // equal layouts); a 2 × 2 grid of version 10 is 126 modules each
        // way, more than a single code's 65 / 0.8.
        {SpeedProfile::Reliable, 1000, 1000, {10, 10, 1, 2, qr::kEccL}},
        {SpeedProfile::Turbo, 1000, 1000, {12, 20, 2, 2, qr::kEccL}},
        // Too small for even one module per pixel: the fallback grid.
        {SpeedProfile::Turbo, 50, 50, {12, 20, 1, 1, qr::kEccL}},
        {SpeedProfile::Reliable, 0, 0, {10, 10, 1, 1, qr::kEccL}},
        // Max: a grid not wider than high may be 420 modules across, so
        // 3 × 3 codes of version 25 (367 modules) fit a square area, and
        // one a pixel less high; a grid wider than high keeps to 270.
        {SpeedProfile::Max, 1000, 1000, {10, 25, 3, 3, qr::kEccL}},
        {SpeedProfile::Max, 1000, 999, {10, 25, 3, 3, qr::kEccL}},
        {SpeedProfile::Max, 800, 600, {10, 25, 3, 3, qr::kEccL}},
        // 367 pixels high holds version 25's 3 × 3 at one pixel a module,
        // however wide; a pixel less does not, and version 22's 3 × 3 (331
        // modules) is the fastest left.
        {SpeedProfile::Max, 2400, 367, {10, 25, 3, 3, qr::kEccL}},
        {SpeedProfile::Max, 2400, 366, {10, 22, 3, 3, qr::kEccL}},
    };
    for (const auto& c : cases) {
        LightParams got = profile_params(c.profile, c.width, c.height);
        EXPECT_EQ(got, c.expected) << static_cast<int>(c.profile) << " " << c.width << "x" << c.height << ": v"
                                   << int{got.version} << " " << int{got.columns} << "x" << int{got.rows};
    }
    EXPECT_EQ(profile_params("dense", 1000, 1000), profile_params(SpeedProfile::Turbo, 1000, 1000));
}

// Making the window wider or taller must never make a send slower. Over a
// sweep of areas, each area's estimated rate is compared with the best rate
// of every area it contains (a running maximum over smaller widths and
// heights), so every contained pair is checked.
TEST(Profiles, ALargerAreaNeverGivesASlowerGrid) {
    std::vector<std::uint32_t> sides;
    for (std::uint32_t side = 16; side <= 2880; side += 16) sides.push_back(side);
    for (std::uint32_t side : {1u, 367u, 366u, 999u, 1000u, 1001u}) sides.push_back(side);
    std::ranges::sort(sides);
    const std::size_t n = sides.size();

    struct Best {
        double rate = -1;
        std::uint32_t width = 0, height = 0;
    };
    for (SpeedProfile profile :
         {SpeedProfile::Reliable, SpeedProfile::Balanced, SpeedProfile::Turbo, SpeedProfile::Max}) {
        SCOPED_TRACE(static_cast<int>(profile));
        // best[i * n + j]: the fastest area of at most sides[i] × sides[j].
        std::vector<Best> best(n * n);
        std::vector<std::string> faults;
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t j = 0; j < n; ++j) {
                const LightParams params = profile_params(profile, sides[i], sides[j]);
                const double rate = estimate_rate(params, kScreenHeaderInterval);
                Best inside;
                if (i > 0 && best[(i - 1) * n + j].rate > inside.rate) inside = best[(i - 1) * n + j];
                if (j > 0 && best[i * n + j - 1].rate > inside.rate) inside = best[i * n + j - 1];
                if (rate < inside.rate && faults.size() < 5) {
                    faults.push_back(fmt::format("{}x{} (v{} {}x{}) {:.0f} B/s < {}x{} {:.0f} B/s", sides[i], sides[j],
                                                 params.version, params.columns, params.rows, rate, inside.width,
                                                 inside.height, inside.rate));
                }
                best[i * n + j] = rate >= inside.rate ? Best{rate, sides[i], sides[j]} : inside;
            }
        }
        EXPECT_TRUE(faults.empty()) << fmt::format("{}", fmt::join(faults, "\n"));
    }
}

// What the speeds are described as showing: reliable and balanced one or
// two codes (a third passes their modules-across limits), turbo up to a
// 2 × 2 square, max up to twelve; each reaches its largest grid somewhere.
TEST(Profiles, TheMostCodesEachProfileShows) {
    const std::pair<SpeedProfile, std::uint32_t> cases[] = {
        {SpeedProfile::Reliable, 2}, {SpeedProfile::Balanced, 2}, {SpeedProfile::Turbo, 4}, {SpeedProfile::Max, 12}};
    for (const auto& [profile, most] : cases) {
        std::uint32_t seen = 0;
        for (std::uint32_t width = 100; width <= 4000; width += 50) {
            for (std::uint32_t height = 100; height <= 4000; height += 50) {
                seen = std::max(seen, profile_params(profile, width, height).codes_per_frame());
            }
        }
        EXPECT_EQ(seen, most) << static_cast<int>(profile);
    }
}

TEST(Profiles, CustomIsClamped) {
    struct Case {
        CustomLightSettings settings;
        LightParams expected;
    };
    const Case cases[] = {
        {{40, 0, 1, 100}, {30, 20, 1, 1, qr::kEccL}},
        {{1, 5, 0, 0}, {4, 8, 2, 1, qr::kEccL}},
        {{12, 2, 2, 15}, {15, 12, 2, 2, qr::kEccL}},
    };
    for (const auto& c : cases) EXPECT_EQ(custom_params(c.settings), c.expected);
}

TEST(Profiles, EstimateParamsFollowsTheNameAndSettings) {
    PixelArea area{1000, 1000};
    CustomLightSettings custom{12, 2, 1, 20};
    EXPECT_EQ(estimate_params(SpeedChoice::Turbo, area, SpeedChoice::Reliable, custom),
              profile_params(SpeedProfile::Turbo, 1000, 1000));
    EXPECT_EQ(estimate_params(SpeedChoice::Custom, area, SpeedChoice::Custom, custom), custom_params(custom));
    EXPECT_EQ(estimate_params(SpeedChoice::Custom, area, SpeedChoice::Max, custom),
              (LightParams{10, 25, 2, 2, qr::kEccL}));
    EXPECT_EQ(estimate_params(SpeedChoice::Custom, area, speed_from_name("whatever"), custom),
              (LightParams{10, 10, 1, 1, qr::kEccL}));
    EXPECT_EQ(fixed_profile_params(SpeedProfile::Balanced), (LightParams{12, 16, 1, 1, qr::kEccL}));
    EXPECT_EQ(fixed_profile_params(SpeedProfile::Turbo), (LightParams{12, 20, 2, 2, qr::kEccL}));
}

TEST(Profiles, CodeAreaTakesTheTextsOffTheHeight) {
    struct Case {
        double width, height, scale;
        std::uint32_t w, h;
    };
    const Case cases[] = {
        {1920, 1080, 1.0, 1920, 940},
        {1000.7, 800.9, 1.5, 1501, 991},  // 1201.35 − 210 = 991.35
        {400, 200, 1.0, 400, 100},  // 60 pixels left: at least 100
        {0, 0, 2.0, 1, 100},
    };
    for (const auto& c : cases) {
        PixelArea area = code_area_pixels(c.width, c.height, c.scale);
        EXPECT_EQ(area.width, c.w) << c.width;
        EXPECT_EQ(area.height, c.h) << c.height;
    }
}

}  // namespace
}  // namespace glint::codes
