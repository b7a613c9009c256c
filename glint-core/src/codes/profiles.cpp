/*
 * Turns a speed choice and a screen area into LightParams: QR version, frame rate, code grid, and
 * always error correction level L. Each profile has a row of limits; choose_grid tries every grid
 * up to 6 × 6 within the row's code count and keeps the one with the most codes whose modules stay
 * large enough. Max also tries several versions and keeps the one with the highest estimated rate.
 * Names map to profiles, custom settings are clamped into fixed ranges, and estimate_params
 * chooses between screen-fitted, fixed and custom parameters.
 */
#include "glint/codes/profiles.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <string>

#include "glint/codes/transfer_rate.hpp"
#include "glint/qr/qr_code.hpp"

namespace glint::codes {

namespace {

// Per-profile limits: QR version, frames per second, the most codes in one grid, and how small a
// grid's modules may be relative to one code filling the area.
struct ProfileRow {
    std::uint8_t version;
    std::uint16_t fps;
    std::uint32_t most_codes;
    double smallest_module_ratio;  // of a single code's module size; 0: none
};

ProfileRow profile_row(SpeedProfile profile) {
    switch (profile) {
        case SpeedProfile::Reliable: return {10, 10, 2, 0.8};
        case SpeedProfile::Balanced: return {16, 12, 3, 0.7};
        case SpeedProfile::Turbo: return {20, 12, 6, 0.45};
        case SpeedProfile::Max: return {25, 10, 12, 0.0};
    }
    return {10, 10, 2, 0.8};
}

// Caps how many modules may span the longer side of the area; Max allows more when the area is not
// wider than tall.
double most_modules_across(SpeedProfile profile, double width, double height) {
    switch (profile) {
        case SpeedProfile::Reliable: return 165;
        case SpeedProfile::Balanced: return 205;
        case SpeedProfile::Turbo: return 270;
        case SpeedProfile::Max: return width > height ? 270 : 420;
    }
    return 165;
}

constexpr std::array<std::uint8_t, 7> kMaxCandidateVersions = {12, 14, 15, 17, 20, 22, 25};
constexpr std::uint16_t kMaxFps = 10;
constexpr int kLargestGridSide = 6;

struct Grid {
    std::uint8_t columns = 1;
    std::uint8_t rows = 1;
};

// The layout with the most codes that keeps modules large enough, between
// equal counts the larger module; 1 × 1 when none qualifies.
Grid choose_grid(const ProfileRow& row, double most_across, double width, double height) {
    // In a grid, neighbouring codes share the quiet zone between them.
    double modules_per_code = qr::modules_across(row.version) + qr::kQuietZoneModules;
    double single_code = qr::modules_across_with_quiet_zone(row.version);
    // Smallest module a multi-code grid may have: a ratio of 0.8 with single-code modules of 10
    // pixels refuses grids whose modules fall below 8 pixels, and a ratio of 0 lets every grid
    // pass this test.
    double reference = std::min(width / single_code, height / single_code) * row.smallest_module_ratio;
    Grid best;
    std::uint32_t best_codes = 0;
    double best_module = 0;
    for (int c = 1; c <= kLargestGridSide; ++c) {
        for (int k = 1; k <= kLargestGridSide; ++k) {
            auto codes = static_cast<std::uint32_t>(c * k);
            if (codes > row.most_codes) continue;
            // The tighter axis fixes the module size, with one extra quiet zone closing the grid's
            // outer edge.
            double module = std::min(width / (modules_per_code * c + qr::kQuietZoneModules),
                                     height / (modules_per_code * k + qr::kQuietZoneModules));
            bool refused =
                (codes > 1 && module < reference) || module < 1.0 || std::max(width, height) / module > most_across;
            if (refused) continue;
            // Strict comparisons keep the earliest grid in loop order, fewer columns first, when
            // count and module size tie.
            if (codes > best_codes || (codes == best_codes && module > best_module)) {
                best = {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(k)};
                best_codes = codes;
                best_module = module;
            }
        }
    }
    return best;
}

LightParams params_for(const ProfileRow& row, SpeedProfile profile, double width, double height) {
    Grid grid = choose_grid(row, most_modules_across(profile, width, height), width, height);
    return LightParams{row.fps, row.version, grid.columns, grid.rows, qr::kEccL};
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

SpeedProfile profile_from_name(std::string_view name) {
    if (equals_ignoring_case(name, "balanced")) return SpeedProfile::Balanced;
    if (equals_ignoring_case(name, "turbo") || equals_ignoring_case(name, "dense")) return SpeedProfile::Turbo;
    if (equals_ignoring_case(name, "max")) return SpeedProfile::Max;
    // Any other name, the empty one included, falls back to Reliable.
    return SpeedProfile::Reliable;
}

// Case-sensitive, unlike the profile names: only the exact last word of kSpeedWords means custom.
bool is_custom_speed(std::string_view name) { return name == kSpeedWords.back().word; }

std::optional<SpeedProfile> profile_of(SpeedChoice choice) {
    switch (choice) {
        case SpeedChoice::Reliable: return SpeedProfile::Reliable;
        case SpeedChoice::Balanced: return SpeedProfile::Balanced;
        case SpeedChoice::Turbo: return SpeedProfile::Turbo;
        case SpeedChoice::Max: return SpeedProfile::Max;
        case SpeedChoice::Custom: return std::nullopt;
    }
    return SpeedProfile::Reliable;
}

SpeedChoice speed_from_name(std::string_view name) {
    // Custom is tested first, because unknown names otherwise fall back to Reliable.
    if (is_custom_speed(name)) return SpeedChoice::Custom;
    switch (profile_from_name(name)) {
        case SpeedProfile::Reliable: return SpeedChoice::Reliable;
        case SpeedProfile::Balanced: return SpeedChoice::Balanced;
        case SpeedProfile::Turbo: return SpeedChoice::Turbo;
        case SpeedProfile::Max: return SpeedChoice::Max;
    }
    return SpeedChoice::Reliable;
}

LightParams profile_params(SpeedProfile profile, std::uint32_t width, std::uint32_t height) {
    // A zero dimension becomes 1 so the grid arithmetic never divides by zero.
    double w = std::max<std::uint32_t>(width, 1);
    double h = std::max<std::uint32_t>(height, 1);
    ProfileRow row = profile_row(profile);
    if (profile != SpeedProfile::Max) return params_for(row, profile, w, h);

    // Max tries every candidate version and keeps the fastest; the earlier
    // (smaller) version wins a tie.
    LightParams best;
    // Starting at -1 lets the first candidate win whenever its rate is above -1.
    double best_rate = -1;
    for (std::uint8_t version : kMaxCandidateVersions) {
        ProfileRow candidate_row = row;
        candidate_row.version = version;
        candidate_row.fps = kMaxFps;
        LightParams candidate = params_for(candidate_row, profile, w, h);
        double rate = estimate_rate(candidate, kScreenHeaderInterval);
        if (rate > best_rate) {
            best = candidate;
            best_rate = rate;
        }
    }
    return best;
}

LightParams profile_params(std::string_view name, std::uint32_t width, std::uint32_t height) {
    return profile_params(profile_from_name(name), width, height);
}

LightParams custom_params(const CustomLightSettings& settings) {
    // Each grid side is clamped to 1 or 2, so 0 becomes 1 and 5 becomes 2.
    auto side = [](std::uint8_t value) { return static_cast<std::uint8_t>(std::clamp<int>(value, 1, 2)); };
    return LightParams{
        static_cast<std::uint16_t>(std::clamp<int>(settings.unique_fps, 4, 30)),
        static_cast<std::uint8_t>(std::clamp<int>(settings.qr_version, 8, 20)),
        side(settings.grid_w),
        side(settings.grid_h),
        qr::kEccL,
    };
}

LightParams fixed_profile_params(SpeedProfile profile) {
    switch (profile) {
        case SpeedProfile::Reliable: return {10, 10, 1, 1, qr::kEccL};
        case SpeedProfile::Balanced: return {12, 16, 1, 1, qr::kEccL};
        case SpeedProfile::Turbo: return {12, 20, 2, 2, qr::kEccL};
        case SpeedProfile::Max: return {10, 25, 2, 2, qr::kEccL};
    }
    return {10, 10, 1, 1, qr::kEccL};
}

PixelArea code_area_pixels(double content_width, double content_height, double pixels_per_point) {
    constexpr double kTextHeightPoints = 140;
    constexpr double kLeastHeight = 100;
    double width = content_width * pixels_per_point;
    // Reserves 140 points for text and keeps at least 100 pixels of height: 400 × 600 points at 2
    // pixels per point give 800 × 920.
    double height = std::max(kLeastHeight, content_height * pixels_per_point - kTextHeightPoints * pixels_per_point);
    // Cut to whole pixels; non-finite or negative sizes become one pixel.
    auto whole = [](double value) -> std::uint32_t {
        // The negated comparison maps NaN, like any value under 1, to 1.
        if (!(value >= 1.0)) return 1;
        if (value >= 4294967295.0) return 4294967295u;
        return static_cast<std::uint32_t>(std::floor(value));
    };
    return {whole(width), whole(height)};
}

LightParams estimate_params(SpeedChoice option, PixelArea code_area, SpeedChoice speed_setting,
                            const CustomLightSettings& custom) {
    // A profile choice is fitted to the area; otherwise a stored profile gives its fixed grid, and
    // only when both are custom do the clamped custom values apply.
    if (const auto profile = profile_of(option)) return profile_params(*profile, code_area.width, code_area.height);
    if (const auto stored = profile_of(speed_setting)) return fixed_profile_params(*stored);
    return custom_params(custom);
}

}  // namespace glint::codes
