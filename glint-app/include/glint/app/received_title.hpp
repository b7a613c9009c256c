#pragma once

#include <optional>
#include <string>
#include <vector>

#include "glint/pack/pack.hpp"

namespace glint::app {

// What naming a received pack takes from its manifest.
struct PackSummary {
    pack::PayloadKind kind = pack::PayloadKind::File;
    std::optional<std::string> name;  // the manifest's name
    std::vector<std::string> entry_paths;
};

PackSummary summarise_manifest(const pack::Manifest& manifest);

// The title of a received pack: its name when not empty, "Text" or "Links"
// for a text, the last part of a single entry's path, else "{n} files".
std::string received_title(const PackSummary& summary);

}  // namespace glint::app
