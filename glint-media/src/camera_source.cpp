/*
 * Picks and opens a camera from a setting string. An empty or missing value gives the default
 * device, "screen:X,Y,WIDTH,HEIGHT" a region of the screen, and "file:PATH" a recorded file.
 * Anything else is taken as a device path. parse_camera_choice only parses; open_camera_source
 * then opens the chosen kind.
 */
#include "glint/media/camera_source.hpp"

#include <charconv>
#include <vector>

#include "glint/media/file_camera.hpp"
#include "glint/media/screen_camera.hpp"
#include "glint/media/v4l2_camera.hpp"

namespace glint::media {
namespace {

constexpr std::string_view kScreenPrefix = "screen:";
constexpr std::string_view kFilePrefix = "file:";
constexpr int kLargestScreenSide = 32768;

std::optional<int> parse_int(std::string_view text) {
    int value = 0;
    // The whole text must be a number: an empty part, a '+' sign, a space or a trailing letter
    // fails.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<ScreenRegion> parse_region(std::string_view text) {
    std::vector<int> numbers;
    // Splits on commas: "0,0,640,480" gives four numbers. "1,2,3" has too few, and "1,2,3,4," ends
    // in an empty part that fails to parse.
    while (true) {
        const std::size_t comma = text.find(',');
        auto number = parse_int(text.substr(0, comma));
        if (!number) return std::nullopt;
        numbers.push_back(*number);
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    if (numbers.size() != 4) return std::nullopt;
    const ScreenRegion region{numbers[0], numbers[1], numbers[2], numbers[3]};
    // The origin must be non-negative and each side from 1 to 32768.
    if (region.x < 0 || region.y < 0 || region.width <= 0 || region.height <= 0 || region.width > kLargestScreenSide ||
        region.height > kLargestScreenSide) {
        return std::nullopt;
    }
    return region;
}

}  // namespace

Result<CameraChoice> parse_camera_choice(const char* value) {
    const std::string_view text = value ? value : "";
    if (text.empty()) return CameraChoice{CameraChoice::Kind::Device, std::string(kDefaultCameraDevice), {}};
    if (text.starts_with(kScreenPrefix)) {
        auto region = parse_region(text.substr(kScreenPrefix.size()));
        if (!region)
            return fail(CoreError::media("GLINTPOST_CAMERA: expected screen:X,Y,WIDTH,HEIGHT", ErrorCategory::Refused));
        return CameraChoice{CameraChoice::Kind::Screen, {}, *region};
    }
    if (text.starts_with(kFilePrefix)) {
        // "file:" alone has no path and is refused.
        if (text.size() == kFilePrefix.size())
            return fail(CoreError::media("GLINTPOST_CAMERA: expected file:PATH", ErrorCategory::Refused));
        return CameraChoice{CameraChoice::Kind::File, std::string(text.substr(kFilePrefix.size())), {}};
    }
    return CameraChoice{CameraChoice::Kind::Device, std::string(text), {}};
}

Result<std::unique_ptr<CameraSource>> open_camera_source(const CameraChoice& choice) {
    switch (choice.kind) {
        case CameraChoice::Kind::Device: return open_v4l2_camera(choice.path);
        case CameraChoice::Kind::Screen: return open_screen_camera(choice.region);
        case CameraChoice::Kind::File: return open_file_camera(choice.path);
    }
    // Reached only for a kind outside the three named ones.
    return fail(CoreError::media("unknown camera", ErrorCategory::Refused));
}

}  // namespace glint::media
