#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "glint/app/recent_store.hpp"
#include "glint/base/bytes.hpp"
#include "glint/base/spool_file.hpp"

namespace glint::desktop {

enum class Direction : std::uint8_t { Sent, Received };

// One entry of the recent list as the store lists it, with what is kept of it.
struct RecentItem : app::RecentItem {
    // The kept copy, as found when the list was read.
    std::filesystem::path files_folder;
    std::vector<std::filesystem::path> kept_files;  // sorted by path
    std::uint64_t kept_bytes = 0;
    std::filesystem::path thumbnail;  // empty when there is none
    std::filesystem::path kept_payload;  // the received pack of an incomplete item

    bool is_text() const { return app::is_text_item(kind); }
    bool has_kept_copy() const { return !is_text() && !kept_files.empty(); }
    std::string_view snippet_text() const { return snippet ? std::string_view(*snippet) : std::string_view(); }
    // When it was recorded, for clock arithmetic.
    std::int64_t created_unix() const { return static_cast<std::int64_t>(std::min<std::uint64_t>(at, INT64_MAX)); }
};

// What is handed to the recent store to be listed (and kept).
struct RecentRecord {
    Direction direction = Direction::Received;
    app::TransferMethod method = app::TransferMethod::Codes;
    bool protected_item = false;
    std::string title;
    Bytes pack;
    // The pack when it is in a file (a Wi-Fi transfer); `pack` is then empty.
    std::shared_ptr<const SpoolFile> pack_file;
    // Earlier items whose kept copies stay past the size limit for now, so
    // that the user can still save them (see RecentState::pushed_out).
    std::set<std::string> spare;
};

}  // namespace glint::desktop
