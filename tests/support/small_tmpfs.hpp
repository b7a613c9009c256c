#pragma once

#include <sys/mount.h>
#include <sys/statvfs.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "support/temp_dir.hpp"

namespace glint {

// A memory file system of a few MiB mounted on a fresh folder, to run out of
// disk space on purpose. Needs the right to mount (root); `mounted()` says
// whether that worked, so a test can skip.
class SmallTmpfs {
public:
    explicit SmallTmpfs(std::uint64_t bytes) {
        const std::string options = "size=" + std::to_string(bytes);
        mounted_ = ::mount("tmpfs", dir_.path().c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~SmallTmpfs() {
        if (mounted_) ::umount2(dir_.path().c_str(), MNT_DETACH);
    }
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;

    bool mounted() const { return mounted_; }
    const std::filesystem::path& path() const { return dir_.path(); }
    std::uint64_t free_bytes() const {
        struct statvfs info {};
        if (::statvfs(dir_.path().c_str(), &info) != 0) return 0;
        return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
    }

private:
    TempDir dir_;
    bool mounted_ = false;
};

}  // namespace glint
