// A pack of a few hundred bytes whose zstd frame announces 4 GiB but holds
// 128 KiB: read_pack must fail on the bytes really produced, not the size
// announced. Prints the time to fail and the process's peak memory, against
// the targets of 50 ms and 50 MB. Exit status 1 when a target is missed.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <limits>
#include <string>

#include <fmt/format.h>

#include "glint/base/hash.hpp"
#include "glint/pack/pack.hpp"

namespace {

using namespace glint;

constexpr std::uint64_t kAnnounced = 4ULL << 30;

// Frame header: magic, an 8-byte content size after a 1 MiB window, then
// one RLE block (the last, 128 KiB of one byte).
Bytes forged_frame() {
    Bytes frame = {0x28, 0xB5, 0x2F, 0xFD, 0xC0, 0x50};
    for (int i = 0; i < 8; ++i) frame.push_back(static_cast<std::uint8_t>(kAnnounced >> (8 * i)));
    const std::uint32_t block = 1 | 1 << 1 | (128u << 10) << 3;
    for (int i = 0; i < 3; ++i) frame.push_back(static_cast<std::uint8_t>(block >> (8 * i)));
    frame.push_back('A');
    return frame;
}

Bytes forged_pack() {
    const Bytes frame = forged_frame();
    const std::string manifest = fmt::format(
        R"({{"kind":"file","name":"a","uncompressed_len":{},"payload_len":{},"codec":"zstd","hash_blake3":"{}","entries":[{{"path":"a","size":{},"offset":0}}]}})",
        kAnnounced, frame.size(), to_hex(blake3({})), kAnnounced);
    Bytes pack = {'G', 'P', 'P', 'K', 1, 1, 0, 0};
    for (int i = 0; i < 4; ++i) pack.push_back(static_cast<std::uint8_t>(manifest.size() >> (8 * i)));
    pack.insert(pack.end(), manifest.begin(), manifest.end());
    pack.insert(pack.end(), frame.begin(), frame.end());
    return pack;
}

double peak_megabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) * 1024.0 / 1e6;
}

}  // namespace

int main() {
    const Bytes pack = forged_pack();
    const double before = peak_megabytes();
    const auto start = std::chrono::steady_clock::now();
    // No memory limit: the announced size alone must not cost anything.
    auto read = pack::read_pack(pack, std::numeric_limits<std::uint64_t>::max());
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const double peak = peak_megabytes();
    fmt::print("forged pack: {} bytes announcing {} bytes\n", pack.size(), kAnnounced);
    fmt::print("result: {}\n", read ? "accepted (wrong)" : read.error().message());
    fmt::print("time to fail: {:.2f} ms (target < 50 ms)\n", ms);
    fmt::print("peak memory: {:.1f} MB, {:.1f} MB before reading (target < 50 MB)\n", peak, before);
    return !read && ms < 50.0 && peak < 50.0 ? 0 : 1;
}
