/*
 * Checks how received_title turns a PackSummary into a display title, and that summarise_manifest
 * carries a manifest's kind, name and entry paths over unchanged and in order.
 */
#include <gtest/gtest.h>

#include "glint/app/received_title.hpp"

namespace glint::app {
namespace {

// The cases show the order of choice: a non-empty name is used as it stands. An empty or absent
// name falls to the entries, where one File entry gives its last path component and several give a
// count. Otherwise a word for the kind is used, with Markdown shown as Text. "dir/" has an empty
// last component, so it reads as "File".
TEST(ReceivedTitle, FollowsNameKindAndEntries) {
    struct Case {
        PackSummary summary;
        std::string title;
    };
    const Case cases[] = {
        {{pack::PayloadKind::Tree, "Holiday", {"a", "b"}}, "Holiday"},
        {{pack::PayloadKind::Tree, "", {"a", "b"}}, "2 files"},
        {{pack::PayloadKind::Links, "", {}}, "Links"},
        {{pack::PayloadKind::Text, std::nullopt, {}}, "Text"},
        {{pack::PayloadKind::Markdown, std::nullopt, {}}, "Text"},
        {{pack::PayloadKind::Links, std::nullopt, {}}, "Links"},
        {{pack::PayloadKind::File, std::nullopt, {"dir/report.pdf"}}, "report.pdf"},
        {{pack::PayloadKind::File, std::nullopt, {"dir/"}}, "File"},
        {{pack::PayloadKind::File, std::nullopt, {"a.txt", "b.txt", "c.txt"}}, "3 files"},
    };
    // Each case is checked on its own, so one wrong title does not hide the others.
    for (const auto& c : cases) EXPECT_EQ(received_title(c.summary), c.title);
}

// Entries built with nothing but a path are enough, because the summary copies only the paths.
TEST(ReceivedTitle, SummaryOfAManifest) {
    pack::Manifest manifest;
    manifest.kind = pack::PayloadKind::Tree;
    manifest.name = "Holiday";
    manifest.entries = {pack::PackEntry{.path = "a/b.txt"}, pack::PackEntry{.path = "c"}};
    const PackSummary summary = summarise_manifest(manifest);
    EXPECT_EQ(summary.kind, pack::PayloadKind::Tree);
    EXPECT_EQ(summary.name, "Holiday");
    EXPECT_EQ(summary.entry_paths, (std::vector<std::string>{"a/b.txt", "c"}));
}

}  // namespace
}  // namespace glint::app
