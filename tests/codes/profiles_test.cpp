/*
 * Checks how speed names map to profiles and choices, how profile_params picks a frame rate, a QR
 * version and a columns × rows grid for a pixel area, how custom settings are clamped, and how
 * code_area_pixels turns a window size and scale into that area. Each test compares whole
 * LightParams values (rate, version, columns, rows, level), so a change to any field shows up as a
 * mismatch. The expected grids hold the layout rules the tests expect: the 80% module-size limit
 * for a second code, and the portrait and landscape module caps for Max.
 */
#include "glint/codes/profiles.hpp"

#include <gtest/gtest.h>

namespace glint::codes {
namespace {

// Matching ignores case for the profile names and the DENSE alias, but it compares the whole
// string. A trailing space or any unknown name falls back to Reliable.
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
    // Custom does not ignore case. Only the exact lower-case spelling gives SpeedChoice::Custom,
    // and "Custom" falls back to Reliable like any unknown name.
    EXPECT_EQ(speed_from_name("custom"), SpeedChoice::Custom);
    EXPECT_EQ(speed_from_name("Custom"), SpeedChoice::Reliable);
    EXPECT_EQ(speed_from_name("DENSE"), SpeedChoice::Turbo);
    // is_custom_speed uses the same exact match, so a trailing space also fails.
    EXPECT_TRUE(is_custom_speed("custom"));
    EXPECT_FALSE(is_custom_speed("Custom"));
    EXPECT_FALSE(is_custom_speed("custom "));
}

// Each case is a profile plus a code area in pixels, checked against the full LightParams that
// profile_params should choose.
TEST(Profiles, GridsForScreens) {
    struct Case {
        SpeedProfile profile;
        std::uint32_t width, height;
        LightParams expected;
    };
    const Case cases[] = {
        // Landscape full-HD area: two codes side by side.
        {SpeedProfile::Reliable, 1920, 940, {10, 10, 2, 1, qr::kEccL}},
        {SpeedProfile::Balanced, 1920, 940, {12, 16, 2, 1, qr::kEccL}},
        {SpeedProfile::Turbo, 1920, 940, {12, 20, 2, 1, qr::kEccL}},
        // A square area: a second code would shrink modules below 80% of a
        // single code's, so reliable stays at one.
        {SpeedProfile::Reliable, 1000, 1000, {10, 10, 1, 1, qr::kEccL}},
        {SpeedProfile::Turbo, 1000, 1000, {12, 20, 2, 2, qr::kEccL}},
        // Too small for even one module per pixel: the fallback grid.
        {SpeedProfile::Turbo, 50, 50, {12, 20, 1, 1, qr::kEccL}},
        {SpeedProfile::Reliable, 0, 0, {10, 10, 1, 1, qr::kEccL}},
        // Max: the portrait limit of 420 modules across allows 3 × 3 codes of
        // version 25 (367 modules); wider than high, the limit is 270 and
        // only 2 × 2 (246 modules) remains.
        {SpeedProfile::Max, 1000, 1000, {10, 25, 3, 3, qr::kEccL}},
        {SpeedProfile::Max, 1000, 999, {10, 25, 2, 2, qr::kEccL}},
        // On 800 × 600 version 15 in 3 × 2 beats version 25 in 2 × 1.
        {SpeedProfile::Max, 800, 600, {10, 15, 3, 2, qr::kEccL}},
    };
    for (const auto& c : cases) {
        LightParams got = profile_params(c.profile, c.width, c.height);
        // The message adds the version and grid that were actually chosen, so a failure shows the
        // picked layout without decoding the struct.
        EXPECT_EQ(got, c.expected) << static_cast<int>(c.profile) << " " << c.width << "x" << c.height << ": v"
                                   << int{got.version} << " " << int{got.columns} << "x" << int{got.rows};
    }
    // The string overload accepts the lower-case alias and must land on exactly the Turbo result
    // for the same area.
    EXPECT_EQ(profile_params("dense", 1000, 1000), profile_params(SpeedProfile::Turbo, 1000, 1000));
}

// The expected values show the clamps. The rate lands on 30 or 4 and the version on 20 or 8, and
// the grid never drops below one column and one row.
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

// If a fixed profile is chosen, the saved choice and the custom values play no part. The result
// equals profile_params for that profile and area.
TEST(Profiles, EstimateParamsFollowsTheNameAndSettings) {
    PixelArea area{1000, 1000};
    CustomLightSettings custom{12, 2, 1, 20};
    EXPECT_EQ(estimate_params(SpeedChoice::Turbo, area, SpeedChoice::Reliable, custom),
              profile_params(SpeedProfile::Turbo, 1000, 1000));
    // The custom values are used only when both the choice and the saved setting are Custom. A
    // saved Max gives 2 × 2 version-25 codes here, not the 3 × 3 that profile_params picks for the
    // same area. An unknown saved name gives Reliable's single version-10 code.
    EXPECT_EQ(estimate_params(SpeedChoice::Custom, area, SpeedChoice::Custom, custom), custom_params(custom));
    EXPECT_EQ(estimate_params(SpeedChoice::Custom, area, SpeedChoice::Max, custom),
              (LightParams{10, 25, 2, 2, qr::kEccL}));
    EXPECT_EQ(estimate_params(SpeedChoice::Custom, area, speed_from_name("whatever"), custom),
              (LightParams{10, 10, 1, 1, qr::kEccL}));
    // fixed_profile_params takes no area. Balanced is one code here, while profile_params gives it
    // 2 × 1 on a landscape area.
    EXPECT_EQ(fixed_profile_params(SpeedProfile::Balanced), (LightParams{12, 16, 1, 1, qr::kEccL}));
    EXPECT_EQ(fixed_profile_params(SpeedProfile::Turbo), (LightParams{12, 20, 2, 2, qr::kEccL}));
}

// The area is the window times the scale, less a band for texts (140 pixels at scale 1, 210 at
// 1.5), with the fraction dropped. The width is at least 1 and the height at least 100.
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
