// pack_selection of a folder of 10,000 small files (1 to 3 KiB of text).
#include <cstdio>
#include <filesystem>
#include <fstream>

#include <fmt/format.h>

#include "glint/pack/folder_walk.hpp"
#include "glint/pack/pack_path.hpp"
#include "glint/pack/pack_selection.hpp"
#include "throughput.hpp"

int main(int argc, char** argv) {
    using namespace glint;
    namespace fs = std::filesystem;
    // The process id in the folder name keeps two runs at the same time from sharing a tree.
    const fs::path root = fs::temp_directory_path() / fmt::format("glint-bench-gather-{}", ::getpid());
    constexpr int kFileCount = 10000;
    std::uint64_t total = 0;
    {
        const Bytes text = bench::text_bytes(4096);
        for (int i = 0; i < kFileCount; ++i) {
            // Files go into 100 folders, d00 to d99, so each folder holds 100 files.
            const fs::path dir = root / fmt::format("d{:02}", i % 100);
            fs::create_directories(dir);
            // Sizes run from 1024 to 3071 bytes; for i = 1 that is 1024 + 7919 mod 2048 = 2799.
            // Each file is a prefix of the same text.
            const std::size_t size = 1024 + static_cast<std::size_t>(i * 7919 % 2048);
            std::ofstream(dir / fmt::format("file{:05}.txt", i), std::ios::binary)
                .write(reinterpret_cast<const char*>(text.data()), static_cast<std::streamsize>(size));
            total += size;
        }
    }
    bool ok = true;
    std::vector<bench::Case> cases = {{
        .name = "pack_selection 10000 files",
        .bytes = total,
        .runs = 3,
        .run =
            [&] {
                auto packed = pack::pack_selection({.paths = {root}, .folder_pick = true});
                // ok holds across all runs, so one failed pack or wrong file count in any run
                // makes the exit status 1.
                ok = ok && packed && packed->file_count == kFileCount;
            },
    }};
    const auto best = bench::run_cases(cases, argc, argv);
    // Files per second come from the best time of the one case, printed only when that time is
    // positive.
    if (best[0] > 0) std::printf("%.0f files/s\n", kFileCount / best[0]);
    fs::remove_all(root);
    return ok ? 0 : 1;
}
