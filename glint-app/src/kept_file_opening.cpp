#include "glint/app/kept_file_opening.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <string_view>

#include "glint/base/descriptor.hpp"
#include "glint/base/posix_io.hpp"

namespace glint::app {

namespace {

// Names the desktop (or a system the file may travel on) would run or install.
constexpr std::array<std::string_view, 28> kProgramExtensions = {
    "desktop", "sh",  "bash", "zsh", "csh", "ksh", "fish", "run", "bin", "appimage", "elf", "out", "py",  "pl",
    "rb",      "php", "jar",  "exe", "com", "bat", "cmd",  "msi", "ps1", "vbs",      "scr", "lnk", "deb", "rpm"};

bool has_program_extension(const std::filesystem::path& file) {
    std::string extension = file.extension().string();
    if (extension.empty()) return false;
    extension.erase(0, 1);
    std::ranges::transform(extension, extension.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return std::ranges::find(kProgramExtensions, extension) != kProgramExtensions.end();
}

bool starts_like_program(std::string_view head) {
    return head.starts_with("#!") ||
           head.starts_with(
               "\x7f"
               "ELF") ||
           head.starts_with("MZ") || head.starts_with("[Desktop Entry]");
}

}  // namespace

bool may_run_as_program(const std::filesystem::path& file) {
    if (has_program_extension(file)) return true;
    Descriptor opened(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!opened.valid()) return true;
    struct stat info {};
    if (::fstat(opened.get(), &info) != 0 || !S_ISREG(info.st_mode)) return true;
    if ((info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0) return true;
    std::array<std::uint8_t, 16> head{};
    auto read = read_fully(opened.get(), head.data(), head.size());
    if (!read) return true;
    return starts_like_program(std::string_view(reinterpret_cast<const char*>(head.data()), *read));
}

}  // namespace glint::app
