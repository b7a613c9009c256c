/*
 * Maps each Settings choice row to its labelled options, to the option the stored settings select,
 * and back from a chosen index to the stored value. The tables here, kSpeedOptions and
 * kLargePhotoKbOptions fix each row's order, and the same index means the same option in
 * choice_options, selected_option and choose_option, so the three must stay in step. The Speed row
 * adds Custom after the speed options, and photo size and quality are stored as indices into their
 * tables.
 */
#include "state/settings_choices.hpp"

#include <algorithm>
#include <array>
#include <iterator>

#include <fmt/format.h>

#include "state/speed_options.hpp"
#include "state/text_format.hpp"

namespace glint::desktop {

namespace {

// An option's stored value with its label, the shape index_of and labels_of expect.
template <typename Value>
struct LabelledOption {
    Value value;
    std::string_view label;
};

// Paper sizes are stored as these strings, so "auto" leaves the choice to the region.
constexpr std::array<LabelledOption<std::string_view>, 3> kPaperSizes = {
    {{"auto", "Auto"}, {"a4", "A4"}, {"letter", "Letter"}}};
constexpr std::array<LabelledOption<app::LargePhotos>, 3> kLargePhotoModes = {{
    {app::LargePhotos::Ask, "Ask each time"},
    {app::LargePhotos::Smaller, "Always make smaller"},
    {app::LargePhotos::Original, "Always send original"},
}};

struct PhotoSize {
    std::string_view label;
    unsigned long_edge;  // 0: same pixels
};
constexpr std::array<PhotoSize, 4> kPhotoSizes = {
    {{"Original", 0}, {"Large", 2560}, {"Medium", 1600}, {"Small", 1024}}};
// Stored by index: 0 is High, 2 is Low.
constexpr std::array<std::string_view, 3> kPhotoQualities = {"High", "Medium", "Low"};

// Linear search by value; the first match wins and no match gives nullopt.
template <typename Option, std::size_t N, typename Stored>
std::optional<std::size_t> index_of(const std::array<Option, N>& options, const Stored& value) {
    for (std::size_t i = 0; i < N; ++i) {
        if (options[i].value == value) return i;
    }
    return std::nullopt;
}

template <typename Option, std::size_t N>
std::vector<ChoiceOption> labels_of(const std::array<Option, N>& options) {
    std::vector<ChoiceOption> out;
    out.reserve(N);
    // These options have no second line.
    for (const Option& option : options) out.push_back({std::string(option.label), {}});
    return out;
}

// The size format without a trailing ".0": "300 KB", "1 MB", "1.5 MB".
std::string kb_label(std::uint32_t kb) {
    // If the text holds ".0 ", those two characters go, so "1.0 MB" becomes "1 MB" while "1.5 MB"
    // and "10.05 MB" stay.
    std::string text = format_size(std::uint64_t{kb} * 1024);
    if (const auto at = text.find(".0 "); at != std::string::npos) text.erase(at, 2);
    return text;
}

template <typename Field>
bool store(Field& field, Field value) {
    if (field == value) return false;
    field = std::move(value);
    return true;
}

}  // namespace

std::string_view choice_id(SettingsChoice choice) {
    // Each row has a fixed id for its widget, independent of its label.
    switch (choice) {
        case SettingsChoice::Speed: return "def-speed";
        case SettingsChoice::PaperSize: return "paper-size";
        case SettingsChoice::LargePhotos: return "ph-mode";
        case SettingsChoice::PhotoSize: return "ph-def-size";
        case SettingsChoice::PhotoQuality: return "ph-def-q";
        case SettingsChoice::LargePhotoKb: return "ph-kb";
    }
    // Reached only for a value outside the enum.
    return {};
}

std::vector<ChoiceOption> choice_options(SettingsChoice choice) {
    std::vector<ChoiceOption> out;
    switch (choice) {
        case SettingsChoice::Speed:
            // Custom is added last, at index kSpeedOptions.size(), which selected_option and
            // choose_option also use.
            for (const SpeedOption& option : kSpeedOptions) out.push_back({std::string(option.label), {}});
            out.push_back({"Custom", {}});
            break;
        case SettingsChoice::PaperSize: return labels_of(kPaperSizes);
        case SettingsChoice::LargePhotos: return labels_of(kLargePhotoModes);
        case SettingsChoice::PhotoSize:
            for (const PhotoSize& size : kPhotoSizes) {
                // Original shows "same pixels"; the others show their long edge, such as "2560
                // px".
                out.push_back({std::string(size.label),
                               size.long_edge == 0 ? "same pixels" : fmt::format("{} px", size.long_edge)});
            }
            break;
        case SettingsChoice::PhotoQuality:
            for (std::string_view quality : kPhotoQualities) out.push_back({std::string(quality), {}});
            break;
        case SettingsChoice::LargePhotoKb:
            for (std::uint32_t kb : kLargePhotoKbOptions) out.push_back({kb_label(kb), {}});
            break;
    }
    return out;
}

std::optional<std::size_t> selected_option(SettingsChoice choice, const app::Settings& s) {
    switch (choice) {
        case SettingsChoice::Speed: {
            // Custom selects the entry after the last speed option.
            if (s.speed == codes::SpeedChoice::Custom) return kSpeedOptions.size();
            return index_of(kSpeedOptions, s.speed);
        }
        case SettingsChoice::PaperSize: return index_of(kPaperSizes, s.paper_size);
        case SettingsChoice::LargePhotos: return index_of(kLargePhotoModes, s.large_photos);
        // Indices past the end show the last option, which is what the photo job uses for them.
        case SettingsChoice::PhotoSize: return std::min<std::size_t>(s.photo_size, kPhotoSizes.size() - 1);
        case SettingsChoice::PhotoQuality: return std::min<std::size_t>(s.photo_quality, kPhotoQualities.size() - 1);
        case SettingsChoice::LargePhotoKb: {
            // A stored KB value that is not offered, such as 700, selects no option.
            const auto* found = std::ranges::find(kLargePhotoKbOptions, s.large_photo_kb);
            if (found == std::end(kLargePhotoKbOptions)) return std::nullopt;
            return static_cast<std::size_t>(found - std::begin(kLargePhotoKbOptions));
        }
    }
    return std::nullopt;
}

bool choose_option(SettingsChoice choice, std::size_t index, app::Settings& s) {
    switch (choice) {
        case SettingsChoice::Speed:
            // An index one past the speed options means Custom; any further index changes nothing.
            if (index < kSpeedOptions.size()) return store(s.speed, app::SpeedSetting(kSpeedOptions[index].value));
            if (index == kSpeedOptions.size()) return store(s.speed, app::SpeedSetting(codes::SpeedChoice::Custom));
            return false;
        case SettingsChoice::PaperSize:
            // The range check comes before the table access, and the stored string is a copy of
            // the option's value.
            return index < kPaperSizes.size() && store(s.paper_size, std::string(kPaperSizes[index].value));
        case SettingsChoice::LargePhotos:
            return index < kLargePhotoModes.size() &&
                   store(s.large_photos, app::LargePhotosSetting(kLargePhotoModes[index].value));
        case SettingsChoice::PhotoSize:
            // Only indices that passed the range check are narrowed to uint8_t.
            return index < kPhotoSizes.size() && store(s.photo_size, static_cast<std::uint8_t>(index));
        case SettingsChoice::PhotoQuality:
            return index < kPhotoQualities.size() && store(s.photo_quality, static_cast<std::uint8_t>(index));
        case SettingsChoice::LargePhotoKb:
            return index < std::size(kLargePhotoKbOptions) && store(s.large_photo_kb, kLargePhotoKbOptions[index]);
    }
    // Reached only for a value outside the enum.
    return false;
}

}  // namespace glint::desktop
