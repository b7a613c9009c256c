#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "glint/pack/pack.hpp"

namespace glint::app {

// What naming a received pack takes from its manifest.
struct PackSummary {
    pack::PayloadKind kind = pack::PayloadKind::File;
    std::optional<std::string> name;  // the manifest's name
    std::vector<std::string> entry_paths;
    std::uint64_t total_size = 0;  // the manifest's uncompressed length
};

PackSummary summarise_manifest(const pack::Manifest& manifest);

// The title of a received pack: its name when not empty, "Text" or "Links"
// for a text, the last part of a single entry's path, else "{n} files".
std::string received_title(const PackSummary& summary);

// The title a text is sent under: its first line that is not blank,
// trimmed and cut to kMaxTextTitleChars characters (with "…"); "Paste" for
// a text of blank lines. `text` is UTF-8.
inline constexpr std::size_t kMaxTextTitleChars = 60;
std::string text_title(std::string_view text);

// What the front ends say when received names were changed on saving
// (pack::renamed_on_receipt).
inline constexpr std::string_view kRenamedOnReceiptNote =
    "Some names were changed: characters that can disguise a name became \"_\", and a name starting with "
    "\".\" got \"_\" in front so that it is not hidden.";

}  // namespace glint::app
