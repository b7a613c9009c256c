#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "state/recent_item.hpp"

namespace glint::desktop {

// "just now", "{} min ago", "{} h ago", "{} days ago" for an item recorded at
// `at_unix` (a clock that went back counts as just now).
std::string recent_age(std::int64_t at_unix, std::int64_t now_unix);

// "codes", "Wi-Fi" or "paper" for the method.
std::string_view carrier_word(app::TransferMethod method);

// The Recent row's details line without its age: direction, "protected",
// "{} files", size and carrier, joined by "  ·  ".
std::string recent_row_details(const RecentItem& item);

// The Received page's details line: "{} files  ·  " (several files), size,
// "  ·  by " carrier, "  ·  protected", "  ·  " age.
std::string received_details(const RecentItem& item, std::string_view age);

// What the Recent row's square says when the item has no thumbnail: "TEXT",
// "LINK", "FOLDER", "{} FILES" for several files, else the file's extension
// in capitals (at most 4 letters and digits) or "FILE".
std::string square_word(const RecentItem& item);

// The status line after the store's size limit removed kept copies:
// "To stay within 400 MB, the kept copies of “a”, “b” and 2 more were
// removed. Only their details remain."
std::string kept_copies_removed_text(const std::vector<std::string>& titles);

// The snippet on one line: each line break becomes a space.
std::string one_line(std::string_view text);

// The whole hexadecimal text when it has at most 20 characters, else the
// first 8, the next 8, "…" and the last 4.
std::string short_fingerprint(std::string_view hex);

}  // namespace glint::desktop
