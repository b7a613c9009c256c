#include "glint/app/kept_file_opening.hpp"

#include <fcntl.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string_view>

#include "glint/base/descriptor.hpp"
#include "glint/base/posix_io.hpp"

namespace glint::app {

namespace {

// Enough for the database's magic rules, which look at the first few KiB.
constexpr std::size_t kSniffedBytes = 4096;

constexpr std::string_view kUnknownType = "application/octet-stream";

// Whole families that are shown, never run; the scriptable members are
// named in kRefusedInFamilies.
constexpr std::array<std::string_view, 3> kOpenedFamilies = {"image/", "audio/", "video/"};
// Vector pictures carry scripts that a browser, their usual viewer, runs.
constexpr std::array<std::string_view, 2> kRefusedInFamilies = {"image/svg+xml", "image/svg+xml-compressed"};
// Exact types only: scripts and source files are subtypes of text/plain in
// the database, and macro-enabled office files have types of their own.
constexpr std::array<std::string_view, 13> kOpenedTypes = {
    "text/plain",
    "text/markdown",
    "text/csv",
    "application/pdf",
    "application/epub+zip",
    "application/rtf",
    "application/vnd.oasis.opendocument.text",
    "application/vnd.oasis.opendocument.spreadsheet",
    "application/vnd.oasis.opendocument.presentation",
    "application/vnd.oasis.opendocument.graphics",
    "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
    "application/vnd.openxmlformats-officedocument.presentationml.presentation",
};

bool is_opened_type(std::string_view type) {
    if (std::ranges::find(kOpenedTypes, type) != kOpenedTypes.end()) return true;
    if (std::ranges::find(kRefusedInFamilies, type) != kRefusedInFamilies.end()) return false;
    return std::ranges::any_of(kOpenedFamilies, [&](std::string_view family) { return type.starts_with(family); });
}

// Whatever its name says, a file that begins like this is run by some opener.
bool starts_like_program(std::string_view head) {
    return head.starts_with("#!") ||
           head.starts_with(
               "\x7f"
               "ELF") ||
           head.starts_with("MZ") || head.starts_with("[Desktop Entry]");
}

struct GFreeDeleter {
    void operator()(gchar* text) const { g_free(text); }
};
using GText = std::unique_ptr<gchar, GFreeDeleter>;

}  // namespace

std::string mime_type_of(const std::filesystem::path& name, ByteView head) {
    gboolean uncertain = FALSE;
    const std::string file_name = name.filename().string();
    const GText content_type(
        g_content_type_guess(file_name.empty() ? nullptr : file_name.c_str(), head.data(), head.size(), &uncertain));
    if (!content_type) return std::string(kUnknownType);
    const GText mime_type(g_content_type_get_mime_type(content_type.get()));
    return mime_type ? std::string(mime_type.get()) : std::string(kUnknownType);
}

bool may_open_directly(const std::filesystem::path& file) {
    Descriptor opened(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (!opened.valid()) return false;
    struct stat info {};
    if (::fstat(opened.get(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    if ((info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0) return false;
    Bytes head(kSniffedBytes);
    auto read = read_fully(opened.get(), head.data(), head.size());
    if (!read) return false;
    head.resize(*read);
    if (starts_like_program(as_text(head))) return false;
    return is_opened_type(mime_type_of(file, head));
}

}  // namespace glint::app
