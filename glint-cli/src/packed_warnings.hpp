#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "glint/pack/pack_selection.hpp"

namespace glint::cli {

// What every command that packs files says about the pack it made, as
// warnings: each name changed on its way in (as the file was named, what it
// will be called on the other side, and why), and a pack without files.
// `folder` is the folder packed, if one was: names are shown below it.
std::vector<std::string> packed_warnings(const pack::PackedSelection& packed,
                                         const std::optional<std::filesystem::path>& folder);

// The changed names for a JSON summary: [{"path": as found, "as": given}].
nlohmann::ordered_json renamed_json(const pack::PackedSelection& packed);

// The folder a single path names, for packed_warnings.
std::optional<std::filesystem::path> packed_folder(const std::vector<std::filesystem::path>& paths);

}  // namespace glint::cli
