// The recent store loading and saving over a configuration folder the input
// lays out: recent.json a file of the remaining bytes, a FIFO, a folder or a
// link to one of them, and recent/ a real folder, a link to a foreign
// folder or a file. Loading must never wait or crash, and nothing in the
// foreign folder may be touched.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "glint/app/recent_store.hpp"

namespace {

namespace fs = std::filesystem;

void write_text(const fs::path& path, std::string_view text) {
    std::ofstream(path, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
}

// Lays out `at` as the input says: 0 a file of `text`, 1 a FIFO, 2 a folder,
// 3 a link to a file of `text`, 4 a link to a FIFO.
void lay_out_list(const fs::path& at, const fs::path& aside, std::uint8_t shape, std::string_view text) {
    switch (shape % 5) {
        case 0: write_text(at, text); break;
        case 1: ::mkfifo(at.c_str(), 0600); break;
        case 2: fs::create_directory(at); break;
        case 3:
            write_text(aside, text);
            fs::create_symlink(aside, at);
            break;
        default:
            ::mkfifo(aside.c_str(), 0600);
            fs::create_symlink(aside, at);
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    char pattern[] = "/tmp/glint-fuzz-recent-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return 0;
    const fs::path root = pattern;
    const fs::path config = root / "config";
    const fs::path foreign = root / "foreign";
    fs::create_directories(config);
    fs::create_directories(foreign / "1700000000-0001" / "files");
    write_text(foreign / "1700000000-0001" / "files" / "kept.txt", "kept");
    write_text(foreign / "stray.txt", "stray");

    const std::string_view text(reinterpret_cast<const char*>(data) + 2, size - 2);
    lay_out_list(config / "recent.json", root / "list-elsewhere", data[0], text);
    switch (data[1] % 3) {
        case 0: fs::create_directories(config / "recent"); break;
        case 1: fs::create_directory_symlink(foreign, config / "recent"); break;
        default: write_text(config / "recent", "not a folder"); break;
    }

    glint::app::RecentStore store(config);
    auto items = store.load();
    (void)store.save(std::move(items));
    if (!fs::exists(foreign / "1700000000-0001" / "files" / "kept.txt") || !fs::exists(foreign / "stray.txt"))
        std::abort();

    std::error_code ignored;
    fs::remove_all(root, ignored);
    return 0;
}
