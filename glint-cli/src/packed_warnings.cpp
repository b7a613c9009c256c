/*
 * Turns the renaming record of a PackedSelection into warning lines and into JSON, and flags a
 * non-text pack that holds no entries. In the warnings, found names go through
 * terminal_safe_found_name and given names through terminal_safe_line.
 */
#include "packed_warnings.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "glint/app/terminal_text.hpp"
#include "glint/pack/text_kind.hpp"

namespace glint::cli {

namespace {

// Gives one reason per flag set on the entry, joined by "; ". An entry with both colon and
// repeated set gets both reasons, in that order.
std::string rename_reasons(const pack::RenamedEntry& change) {
    std::vector<std::string_view> why;
    if (change.colon) why.emplace_back("\":\" is not allowed in names on every device");
    if (change.backslash) why.emplace_back("\"\\\" separates folders in a pack");
    if (change.not_utf8) why.emplace_back("names in a pack are UTF-8");
    if (change.repeated) why.emplace_back("another file already has that name");
    return fmt::format("{}", fmt::join(why, "; "));
}

}  // namespace

std::vector<std::string> packed_warnings(const pack::PackedSelection& packed,
                                         const std::optional<std::filesystem::path>& folder) {
    std::vector<std::string> warnings;
    for (const pack::RenamedEntry& change : packed.renamed) {
        // When a folder was packed, the found name is shown under it: folder "photos" and found
        // "a:b.jpg" give "photos/a:b.jpg".
        const std::string found = folder ? (*folder / change.found).string() : change.found;
        warnings.push_back(fmt::format("{} will be called {} on the other side ({})",
                                       app::terminal_safe_found_name(found), app::terminal_safe_line(change.given),
                                       rename_reasons(change)));
    }
    const pack::Manifest& manifest = packed.pack.manifest;
    // Only packs of a non-text kind are checked for an empty entry list.
    if (!pack::is_text_kind(manifest.kind) && manifest.entries.empty())
        warnings.emplace_back("the pack holds no files");
    return warnings;
}

nlohmann::ordered_json renamed_json(const pack::PackedSelection& packed) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const pack::RenamedEntry& change : packed.renamed)
        list.push_back({{"path", app::terminal_safe_found_name(change.found)}, {"as", change.given}});
    return list;
}

std::optional<std::filesystem::path> packed_folder(const std::vector<std::filesystem::path>& paths) {
    std::error_code error;
    // A failing is_directory check counts as not a folder, so names are then shown as found.
    if (paths.size() == 1 && std::filesystem::is_directory(paths.front(), error)) return paths.front();
    return std::nullopt;
}

}  // namespace glint::cli
