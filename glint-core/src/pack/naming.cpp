#include "glint/pack/naming.hpp"

#include <fmt/format.h>

#include "glint/base/utf8_text.hpp"

namespace glint::pack {

namespace {

bool exists_without_following(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found && !error;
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
        default: return c < 32 || (c >= 127 && c <= 159);
    }
}

constexpr std::size_t kMaxNameChars = 60;

}  // namespace

Result<std::filesystem::path> unique_path(const std::filesystem::path& path) {
    if (!exists_without_following(path)) return path;
    const std::string stem = path.stem().string();
    const std::string extension = path.extension().string();
    const std::filesystem::path parent = path.parent_path();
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
    std::string name(utf8::first_chars(trimmed, kMaxNameChars));
    return name.empty() ? "Glintpost" : name;
}

}  // namespace glint::pack
