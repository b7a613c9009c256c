/*
 * Makes and checks names on the receiving side. unique_path finds a free " (n)" variant of a path,
 * folder_name_from_title turns a title into a folder name, received_entry_path validates an entry
 * path and replaces disguising characters, and visible_name keeps a name from starting with a dot.
 * renamed_on_receipt reports whether a manifest holds a name these rules would change.
 */
#include "glint/pack/naming.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "glint/base/utf8_text.hpp"

namespace glint::pack {

namespace {

bool exists_without_following(const std::filesystem::path& path) {
    std::error_code error;
    // symlink_status does not follow links, so a dangling link still counts as taken; any error
    // counts as not existing.
    return std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found && !error;
}

std::string replaced_spoofing(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t c = utf8::next(text, pos);
        utf8::append(out, utf8::is_disguising(c) ? U'_' : c);
    }
    return out;
}

bool is_reserved_in_names(char32_t c) {
    switch (c) {
        case U'\\':
        case U'/':
        case U':':
        case U'*':
        case U'?':
        case U'"':
        case U'<':
        case U'>':
        case U'|': return true;
        default: return utf8::is_disguising(c);
    }
}

constexpr std::size_t kMaxNameChars = 60;

}  // namespace

Result<std::filesystem::path> unique_path(const std::filesystem::path& path) {
    if (!exists_without_following(path)) return path;
    const std::string stem = path.stem().string();
    const std::string extension = path.extension().string();
    const std::filesystem::path parent = path.parent_path();
    // Example: "a.txt" taken, then "a (2).txt" is tried, and so on up to "a (999).txt" before
    // giving up.
    for (int n = 2; n <= 999; ++n) {
        std::filesystem::path candidate = parent / fmt::format("{} ({}){}", stem, n, extension);
        if (!exists_without_following(candidate)) return candidate;
    }
    return fail(CoreError::io(fmt::format("no free name for {}", path.string())));
}

std::string folder_name_from_title(std::string_view title) {
    std::string replaced;
    replaced.reserve(title.size());
    for (std::size_t pos = 0; pos < title.size();) {
        const char32_t c = utf8::next(title, pos);
        utf8::append(replaced, is_reserved_in_names(c) ? U'_' : c);
    }
    const std::string_view trimmed = utf8::trim(replaced);
    // Cut after 60 characters, not bytes, so a multibyte character is never split.
    std::string name(utf8::first_chars(trimmed, kMaxNameChars));
    // An empty result falls back to "Glintpost"; a leading dot gets a "_" in front.
    return name.empty() ? "Glintpost" : visible_name(name);
}

Result<std::string> received_entry_path(std::string_view path) {
    auto safe = safe_relative_path(path);
    if (!safe) return fail(safe.error());
    // "/" is never replaced, so the parts stay the parts.
    return replaced_spoofing(*safe);
}

std::string visible_name(std::string_view name) {
    // ".env" becomes "_.env", so the saved item is not hidden.
    if (name.starts_with('.')) return "_" + std::string(name);
    return std::string(name);
}

}  // namespace glint::pack

namespace glint::pack {

bool renamed_on_receipt(const Manifest& manifest) {
    const auto has_spoofing = [](std::string_view text) {
        for (std::size_t pos = 0; pos < text.size();) {
            if (utf8::is_disguising(utf8::next(text, pos))) return true;
        }
        return false;
    };
    if (std::ranges::any_of(manifest.entries, [&](const PackEntry& entry) { return has_spoofing(entry.path); }))
        return true;
    // A dot at the start of the name would be changed by visible_name.
    if (manifest.name && (has_spoofing(*manifest.name) || manifest.name->starts_with('.'))) return true;
    // A single file is saved under its own name.
    if (manifest.entries.size() != 1) return false;
    const auto path = safe_relative_path(manifest.entries.front().path);
    // A lone entry at the top level whose name starts with a dot, such as ".bashrc", would also be
    // renamed.
    return path && path->find('/') == std::string::npos && path->starts_with('.');
}

}  // namespace glint::pack
