#pragma once

#include <cstdint>
#include <string>

#include "glint/base/bytes.hpp"

namespace glint::desktop {

enum class Direction : std::uint8_t { Sent, Received };

// One entry of the recent list.
struct RecentItem {
    std::string id;
    Direction direction = Direction::Received;
    std::string method;  // "light", "fast" or "paper"
    bool protected_item = false;
    std::string title;
    std::string kind;
    std::uint64_t size = 0;
    std::uint64_t file_count = 0;
    std::string fingerprint;
    std::string snippet;
    std::int64_t created_unix = 0;
};

// What is handed to the recent store to be listed (and kept).
struct RecentRecord {
    Direction direction = Direction::Received;
    std::string method;
    bool protected_item = false;
    std::string title;
    Bytes pack;
};

}  // namespace glint::desktop
