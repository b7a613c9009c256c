/*
 * Tests three helpers used when packing: unique_path picks a name that is not yet taken on disk,
 * folder_name_from_title turns free text into a folder name, and text_kind sorts a text payload
 * into links, Markdown or plain text. The path tests create real files, a folder and a symlink in
 * a TempDir, because unique_path looks at what exists. The other two helpers are checked from
 * tables of input and expected output.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "glint/pack/naming.hpp"
#include "glint/pack/text_kind.hpp"
#include "support/temp_dir.hpp"

namespace glint::pack {
namespace {

namespace fs = std::filesystem;

// Writes one byte so the path exists as a regular file; the content is never read.
void touch(const fs::path& p) { std::ofstream(p) << "x"; }

// A free path comes back unchanged. A taken path gets " (N)" before its last extension, with N
// starting at 2 and rising past numbers already taken.
TEST(UniquePath, PicksTheFirstFreeNumberedName) {
    TempDir dir;
    const fs::path report = dir.path() / "report.pdf";
    EXPECT_EQ(unique_path(report), report);
    touch(report);
    EXPECT_EQ(unique_path(report), dir.path() / "report (2).pdf");
    touch(dir.path() / "report (2).pdf");
    EXPECT_EQ(unique_path(report), dir.path() / "report (3).pdf");

    fs::create_directory(dir.path() / "Photos");
    // A folder or a name without a dot gets the number at the end. For "a.tar.gz", only ".gz"
    // counts as the extension.
    EXPECT_EQ(unique_path(dir.path() / "Photos"), dir.path() / "Photos (2)");
    touch(dir.path() / "README");
    EXPECT_EQ(unique_path(dir.path() / "README"), dir.path() / "README (2)");
    touch(dir.path() / "a.tar.gz");
    EXPECT_EQ(unique_path(dir.path() / "a.tar.gz"), dir.path() / "a.tar (2).gz");

    // A dangling link is something that exists: never chosen.
    fs::create_symlink(dir.path() / "nowhere", dir.path() / "link.txt");
    EXPECT_EQ(unique_path(dir.path() / "link.txt"), dir.path() / "link (2).txt");
}

TEST(UniquePath, FailsRatherThanNameATakenPathAfterNineHundredNinetyNine) {
    TempDir dir;
    touch(dir.path() / "n.txt");
    // With the base name and (2) through (998) all taken, 999 is the last number left to try.
    for (int n = 2; n <= 998; ++n) touch(dir.path() / ("n (" + std::to_string(n) + ").txt"));
    EXPECT_EQ(unique_path(dir.path() / "n.txt"), dir.path() / "n (999).txt");
    touch(dir.path() / "n (999).txt");
    const auto none = unique_path(dir.path() / "n.txt");
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().kind(), CoreError::Kind::Io);
}

TEST(FolderNameFromTitle, ReplacesTrimsAndShortens) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {":::", "___"},
        {"   ", "Glintpost"},
        {"", "Glintpost"},
        {"\t\n", "__"},  // control characters are replaced before trimming
        {"a/b\\c*d?e\"f<g>h|i", "a_b_c_d_e_f_g_h_i"},
        {"  Holiday photos  ", "Holiday photos"},
        {std::string("x\x01y\x7f", 4), "x_y_"},
        {"a\xc2\x85"
         "b",
         "a_b"},  // U+0085 is a control character
        {"\xe2\x80\x83title\xe3\x80\x80", "title"},  // Unicode spaces trimmed
        {std::string(70, 'x'), std::string(60, 'x')},
        {std::string(59, 'x') + "\xc3\xa9\xc3\xa9", std::string(59, 'x') + "\xc3\xa9"},
        {"report 2024.pdf", "report 2024.pdf"},
    };
    for (const auto& [title, expected] : cases) EXPECT_EQ(folder_name_from_title(title), expected) << title;
}

// Links needs every non-blank line to be a URL with a lowercase scheme; an uppercase scheme, a
// line of words, or a heading after a URL gives Text. A leading heading, a code fence or link
// syntax gives Markdown.
TEST(TextKind, LinksMarkdownOrPlain) {
    const std::vector<std::pair<std::string, PayloadKind>> cases = {
        {"https://example.org", PayloadKind::Links},
        {"  http://a.example\n\n   mailto:me@example.org  \r\nhttps://b.example\n", PayloadKind::Links},
        {"HTTPS://example.org", PayloadKind::Text},
        {"https://example.org\nand some words", PayloadKind::Text},
        {"# Title\nbody", PayloadKind::Markdown},
        {"   # Title after spaces", PayloadKind::Markdown},
        {"code:\n```\nx\n```", PayloadKind::Markdown},
        {"see [here](https://example.org)", PayloadKind::Markdown},
        {"https://example.org\n# heading", PayloadKind::Text},
        {"plain words # not a heading", PayloadKind::Text},
        {"", PayloadKind::Text},
    };
    for (const auto& [text, kind] : cases) EXPECT_EQ(text_kind(text), kind) << text;
}

}  // namespace
}  // namespace glint::pack
