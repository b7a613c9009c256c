#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "glint/app/item_kind.hpp"
#include "glint/app/transfer_method.hpp"
#include "glint/base/bytes.hpp"
#include "glint/base/spool_file.hpp"

namespace glint::desktop {

enum class Direction : std::uint8_t { Sent, Received };

// One entry of the recent list, with what is kept of it.
struct RecentItem {
    std::string id;
    Direction direction = Direction::Received;
    app::TransferMethod method = app::TransferMethod::Codes;
    bool protected_item = false;
    std::string title;
    app::ItemKind kind = app::ItemKind::File;
    std::uint64_t size = 0;
    std::uint64_t file_count = 0;
    std::string fingerprint;
    std::string snippet;
    std::int64_t created_unix = 0;
    std::optional<std::string> saved_to;
    // Entries that could not be kept (the first names, and how many in all).
    std::vector<std::string> missing;
    std::uint64_t missing_count = 0;
    bool renamed = false;  // names were changed on saving

    // The kept copy, as found when the list was read.
    std::filesystem::path files_folder;
    std::vector<std::filesystem::path> kept_files;  // sorted by path
    std::uint64_t kept_bytes = 0;
    std::filesystem::path thumbnail;  // empty when there is none
    std::filesystem::path kept_payload;  // the received pack of an incomplete item

    bool is_text() const { return app::is_text_item(kind); }
    bool has_kept_copy() const { return !is_text() && !kept_files.empty(); }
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
};

}  // namespace glint::desktop
