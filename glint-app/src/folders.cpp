#include "glint/app/folders.hpp"

#include <string>

#include "glint/base/posix_io.hpp"

namespace glint::app {

namespace {

std::optional<std::filesystem::path> xdg_config_home(const Environment& env) {
    // The XDG rules ignore relative values.
    if (auto value = env.variable("XDG_CONFIG_HOME"); value && !value->empty() && value->front() == '/') {
        return std::filesystem::path(*value);
    }
    if (auto home = home_dir(env)) return *home / ".config";
    return std::nullopt;
}

bool is_existing_folder(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::is_directory(path, ec);
}

// user-dirs.dirs is a few lines; a larger file is not read.
constexpr std::uint64_t kMaxUserDirsSize = 1 << 16;

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

}  // namespace

std::filesystem::path config_dir(const Environment& env) {
    if (auto dir = env.variable("GLINTPOST_CONFIG_DIR"); dir && !dir->empty()) return std::filesystem::path(*dir);
    if (auto base = xdg_config_home(env)) return *base / "Glintpost";
    return env.current_dir / "Glintpost";
}

std::optional<std::filesystem::path> download_dir_from_user_dirs(std::string_view text,
                                                                 const std::filesystem::path& home) {
    std::optional<std::filesystem::path> found;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = trim(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        constexpr std::string_view key = "XDG_DOWNLOAD_DIR=";
        if (!line.starts_with(key)) continue;
        std::string_view value = line.substr(key.size());
        // The value is a double-quoted path, either absolute or starting with $HOME.
        if (value.size() < 2 || value.front() != '"' || value.back() != '"') continue;
        value = value.substr(1, value.size() - 2);
        std::string path;
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (value[i] == '\\' && i + 1 < value.size()) {
                path += value[++i];
            } else {
                path += value[i];
            }
        }
        if (path.starts_with("$HOME")) {
            const std::string rest = path.substr(5);
            if (!rest.empty() && rest.front() != '/') continue;
            found = rest.empty() || rest == "/" ? home : home / rest.substr(1);
        } else if (path.starts_with("/")) {
            found = std::filesystem::path(path);
        }
    }
    return found;
}

std::filesystem::path downloads_dir(const Environment& env) {
    const auto home = home_dir(env);
    if (home) {
        if (auto config = xdg_config_home(env)) {
            if (auto text = read_file(*config / "user-dirs.dirs", kMaxUserDirsSize)) {
                // XDG names the home folder itself when there is no download folder.
                if (auto dir = download_dir_from_user_dirs(as_text(*text), *home);
                    dir && *dir != *home && is_existing_folder(*dir)) {
                    return *dir;
                }
            }
        }
        // ~/Downloads is made when the first page is saved, as the XDG user
        // folders are, so that a page goes where the window says it goes.
        if (is_existing_folder(*home)) return *home / "Downloads";
    }
    return env.current_dir;
}

}  // namespace glint::app
