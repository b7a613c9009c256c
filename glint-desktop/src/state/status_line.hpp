#pragma once

#include <cstdint>
#include <string_view>

namespace glint::desktop {

// The kind of notice a status text is, read from its words so that every
// part of the program can simply set a sentence.
enum class StatusClass : std::uint8_t { Error, Busy, Done, Attention };

StatusClass status_class(std::string_view text);

struct Rgba {
    std::uint8_t r, g, b, a = 255;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};

struct StatusColours {
    Rgba fill;
    Rgba outline;
};

StatusColours status_colours(StatusClass status);

}  // namespace glint::desktop
