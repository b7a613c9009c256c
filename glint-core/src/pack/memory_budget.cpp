/*
 * Estimates how much memory the process may still use, and allocates byte buffers that ask the
 * kernel for huge pages. available_memory takes the smallest of the kernel's MemAvailable, the
 * cgroup v2 headroom, and the RLIMIT_AS and RLIMIT_DATA soft limits; each source counts as
 * kUnlimited when it is missing or has no limit. allocate_bytes and reserve_bytes refuse sizes
 * over half the range of size_t and report any allocation failure as ENOMEM rather than throwing.
 */
#include "glint/pack/memory_budget.hpp"

#include <sys/mman.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <limits>
#include <new>
#include <string>

namespace glint::pack {

namespace {

constexpr std::uint64_t kUnlimited = std::numeric_limits<std::uint64_t>::max();

// A "Key:   1234 kB" line of /proc/meminfo, in bytes.
std::uint64_t meminfo_bytes(const std::string& key) {
    std::ifstream in("/proc/meminfo");
    std::string name;
    std::uint64_t kib = 0;
    std::string unit;
    // Each read takes a name and a number, and getline then drops the rest of the line, the unit
    // included.
    while (in >> name >> kib) {
        std::getline(in, unit);
        // The byte count saturates rather than wrapping: a kib value above kUnlimited / 1024 gives
        // kUnlimited.
        if (name == key + ":") return kib > kUnlimited / 1024 ? kUnlimited : kib * 1024;
    }
    return kUnlimited;
}

std::uint64_t read_number_file(const std::string& path) {
    std::ifstream in(path);
    std::string text;
    // "max" is the cgroup v2 spelling for no limit; a missing file or unparsable text counts the
    // same way.
    if (!(in >> text) || text == "max") return kUnlimited;
    try {
        return std::stoull(text);
    } catch (...) {
        return kUnlimited;
    }
}

// What the process's cgroup (v2) still allows.
std::uint64_t cgroup_allowance() {
    std::ifstream in("/proc/self/cgroup");
    std::string line;
    while (std::getline(in, line)) {
        // The v2 line has hierarchy 0 and an empty controller list, so it starts "0::", followed
        // by the cgroup's path.
        if (line.rfind("0::", 0) != 0) continue;
        const std::string dir = "/sys/fs/cgroup" + line.substr(3);
        const std::uint64_t max = read_number_file(dir + "/memory.max");
        if (max == kUnlimited) return kUnlimited;
        const std::uint64_t current = read_number_file(dir + "/memory.current");
        if (current == kUnlimited) return max;
        // Example: max 512 MiB and current 200 MiB leave 312 MiB; a group at or past its max
        // leaves 0.
        return current >= max ? 0 : max - current;
    }
    return kUnlimited;
}

std::uint64_t rlimit_bytes(int resource) {
    rlimit limit{};
    if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kUnlimited;
    return limit.rlim_cur;
}

}  // namespace

std::uint64_t available_memory() {
    // Swap is left out: a payload that only fits by swapping is refused.
    const std::uint64_t system = meminfo_bytes("MemAvailable");
    return std::min({system, cgroup_allowance(), rlimit_bytes(RLIMIT_AS), rlimit_bytes(RLIMIT_DATA)});
}

void prefer_huge_pages(std::uint8_t* begin, std::size_t length) {
    constexpr std::uintptr_t kHugePage = 2u << 20;
    // Needs at least two huge pages of room, enough that one aligned huge page is sure to fit
    // inside.
    if (length < 2 * kHugePage) return;
    const auto first = reinterpret_cast<std::uintptr_t>(begin);
    // Rounds the start up and the end down to huge-page boundaries. Example: begin 0x1F0000,
    // length 0x500000 gives aligned 0x200000 and end 0x600000, so 0x400000 bytes are advised.
    const std::uintptr_t aligned = (first + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t end = (first + length) & ~(kHugePage - 1);
    if (end > aligned) ::madvise(reinterpret_cast<void*>(aligned), end - aligned, MADV_HUGEPAGE);
}

void prefer_huge_pages(Bytes& buffer) {
    // Advises only the unused capacity past size(), the part the caller is about to write.
    prefer_huge_pages(buffer.data() + buffer.size(), buffer.capacity() - buffer.size());
}

Result<Bytes> allocate_bytes(std::uint64_t size) {
    if (size > std::numeric_limits<std::size_t>::max() / 2) return fail(CoreError::io_errno(ENOMEM));
    try {
        Bytes buffer;
        // Reserve, advise, then resize: resize zeroes and so touches the pages, and by then the
        // advice is already in place.
        buffer.reserve(static_cast<std::size_t>(size));
        prefer_huge_pages(buffer);
        buffer.resize(static_cast<std::size_t>(size));
        return buffer;
    } catch (const std::bad_alloc&) {
        return fail(CoreError::io_errno(ENOMEM));
    } catch (const std::length_error&) {
        return fail(CoreError::io_errno(ENOMEM));
    }
}

Result<void> reserve_bytes(Bytes& buffer, std::uint64_t size) {
    if (size > std::numeric_limits<std::size_t>::max() / 2) return fail(CoreError::io_errno(ENOMEM));
    try {
        buffer.reserve(static_cast<std::size_t>(size));
        prefer_huge_pages(buffer);
        return {};
    } catch (const std::bad_alloc&) {
        return fail(CoreError::io_errno(ENOMEM));
    } catch (const std::length_error&) {
        return fail(CoreError::io_errno(ENOMEM));
    }
}

}  // namespace glint::pack
