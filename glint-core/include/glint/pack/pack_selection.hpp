#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "glint/base/core_error.hpp"
#include "glint/pack/folder_walk.hpp"
#include "glint/pack/pack.hpp"
#include "glint/pack/pack_path.hpp"

namespace glint::pack {

// What the user picked to send.
struct Selection {
    std::vector<std::filesystem::path> paths;
    bool folder_pick = false;
    // Left out of a folder, and from among several files.
    Exclusions exclusions;
};

// A selection packed, with what the send screen shows about it.
struct PackedSelection {
    BuiltPack pack;
    std::string title;
    std::uint64_t file_count = 0;
    std::uint64_t skipped_count = 0;
    std::vector<RenamedEntry> renamed;  // names changed to be safe and distinct (EntryNames)
    // What was left out, each once (a folder left out whole is one entry).
    std::vector<SkippedEntry> skipped;
};

// Packs a selection (one file, several files or a folder); an empty one
// fails with `NothingSelected`. The exclusions and junk names apply inside
// a folder and to files picked among several; one file picked alone is
// always packed.
// `make` decides where the pack goes (see PackMaker).
Result<PackedSelection> pack_selection(const Selection& selection, const PackMaker& make = pack_in_memory());

}  // namespace glint::pack
