/*
 * Checks that every pack entry lies inside the payload and that no two non-empty entries share a
 * byte. It sorts the entries' half-open ranges by start and compares each with its neighbour.
 */
#include "glint/pack/entry_ranges.hpp"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <new>
#include <vector>

namespace glint::pack {

namespace {

struct Range {
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
};

}  // namespace

Result<void> check_entry_ranges(std::span<const PackEntry> entries, std::uint64_t payload_len) {
    std::vector<Range> ranges;
    try {
        ranges.reserve(entries.size());
    } catch (const std::bad_alloc&) {
        return fail(CoreError::out_of_memory());
    }
    for (const PackEntry& entry : entries) {
        // The overflow test comes before the sum, so an offset near 2^64 cannot wrap round to a
        // small end.
        if (entry.offset > std::numeric_limits<std::uint64_t>::max() - entry.size ||
            entry.offset + entry.size > payload_len)
            return fail(CoreError::invalid_pack("entry exceeds payload"));
        // An empty entry covers no byte, wherever it points.
        if (entry.size != 0) ranges.push_back({entry.offset, entry.offset + entry.size});
    }
    std::ranges::sort(ranges, {}, &Range::begin);
    for (std::size_t i = 1; i < ranges.size(); ++i) {
        // Ranges are half-open: [0,10) and [10,20) touch and pass, while [0,10) and [9,20) overlap
        // and fail.
        if (ranges[i].begin < ranges[i - 1].end) return fail(CoreError::invalid_pack("overlapping entries"));
    }
    return {};
}

}  // namespace glint::pack
