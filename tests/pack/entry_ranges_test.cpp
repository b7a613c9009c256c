/*
 * Tests check_entry_ranges, which checks a list of pack entries against a payload length. It
 * accepts them only if each entry's byte range fits inside the payload and no two entries share a
 * byte. A table of cases runs each list against a 10-byte payload and expects either success or
 * one exact error message. A second test feeds 64 entries that all claim the same full range.
 */
#include "glint/pack/entry_ranges.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace glint::pack {
namespace {

TEST(EntryRanges, AcceptsDisjointRangesAndRefusesSharedOrOutsideBytes) {
    struct Case {
        std::string name;
        std::vector<PackEntry> entries;
        std::string message;  // empty: accepted
    };
    // Entries are {path, size, offset} over a 10-byte payload. {"a", 4, 0} covers bytes 0 to 3 and
    // {"b", 6, 4} covers 4 to 9, so they touch without sharing, in either order. Empty entries may
    // sit at any offset up to 10, even inside another entry, but not at 11. UINT64_MAX plus 2
    // wraps around, and it must still count as past the end. In the last case b and c lie inside a
    // but not inside each other, so comparing each entry only with its neighbour in offset order
    // would miss c.
    const std::vector<Case> cases = {
        {"none", {}, ""},
        {"whole payload", {{"a", 10, 0}}, ""},
        {"adjacent", {{"a", 4, 0}, {"b", 6, 4}}, ""},
        {"adjacent out of order", {{"b", 6, 4}, {"a", 4, 0}}, ""},
        {"gaps", {{"a", 1, 2}, {"b", 1, 8}}, ""},
        {"empty entries anywhere", {{"a", 10, 0}, {"e", 0, 5}, {"f", 0, 5}, {"g", 0, 10}}, ""},
        {"beyond the end", {{"a", 11, 0}}, "invalid pack: entry exceeds payload"},
        {"empty past the end", {{"e", 0, 11}}, "invalid pack: entry exceeds payload"},
        {"offset overflow", {{"a", 2, UINT64_MAX}}, "invalid pack: entry exceeds payload"},
        {"same range twice", {{"a", 5, 0}, {"b", 5, 0}}, "invalid pack: overlapping entries"},
        {"one byte shared", {{"a", 5, 0}, {"b", 5, 4}}, "invalid pack: overlapping entries"},
        {"one inside another", {{"a", 10, 0}, {"b", 1, 3}}, "invalid pack: overlapping entries"},
        {"inside an earlier one", {{"a", 8, 0}, {"b", 1, 1}, {"c", 1, 5}}, "invalid pack: overlapping entries"},
    };
    for (const Case& c : cases) {
        auto checked = check_entry_ranges(c.entries, 10);
        if (c.message.empty()) {
            // The streamed message is evaluated only when the assertion fails, so error() is read
            // only when the check returned an error.
            EXPECT_TRUE(checked) << c.name << ": " << checked.error().message();
        } else {
            // ASSERT stops this test before error() is read on a success.
            ASSERT_FALSE(checked) << c.name;
            EXPECT_EQ(checked.error().message(), c.message) << c.name;
        }
    }
}

// 64 entries naming the same range: honest packs never cover a byte twice,
// and the entries' sizes must not add up to more than the payload.
TEST(EntryRanges, RefusesManyEntriesOverTheSameBytes) {
    std::vector<PackEntry> entries;
    entries.reserve(64);
    // 16u << 20 is 16 MiB. Each of the 64 entries covers the whole payload, so together they claim
    // 1 GiB over 16 MiB.
    for (int i = 0; i < 64; ++i) entries.push_back({"f" + std::to_string(i), 16u << 20, 0});
    auto checked = check_entry_ranges(entries, 16u << 20);
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().message(), "invalid pack: overlapping entries");
}

}  // namespace
}  // namespace glint::pack
