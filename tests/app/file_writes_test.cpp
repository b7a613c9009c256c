/*
 * Checks the two file-writing modes: write_new_file creates a file only where none exists, and
 * replace_file swaps in complete new contents. Each result is checked by reading the file back and
 * counting the entries in its folder, so a failed or finished write must leave no extra file
 * behind.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "glint/app/file_writes.hpp"
#include "glint/base/posix_io.hpp"
#include "support/print_error.hpp"
#include "support/temp_dir.hpp"

namespace glint::app {
namespace {

namespace fs = std::filesystem;

std::string content_of(const fs::path& path) {
    auto bytes = read_file(path, 1 << 20);
    // Reads at most 1 MiB; a failed read returns a marker text, so the failure shows up as a
    // mismatch in the comparison.
    return bytes ? std::string(as_text(*bytes)) : std::string("<unreadable>");
}

std::size_t entries_in(const fs::path& folder) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST(WriteNewFile, WritesOnlyWhereNothingIs) {
    TempDir dir;
    const fs::path path = dir.path() / "new.bin";
    ASSERT_TRUE(write_new_file(path, as_bytes("first")));
    EXPECT_EQ(content_of(path), "first");

    const auto again = write_new_file(path, as_bytes("second"));
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().kind(), CoreError::Kind::Io);
    EXPECT_EQ(content_of(path), "first");

    // A missing parent folder is an error, and the count of one entry shows that nothing was
    // created for it.
    EXPECT_FALSE(write_new_file(dir.path() / "missing" / "x.bin", as_bytes("x")));
    EXPECT_EQ(entries_in(dir.path()), 1u);
}

TEST(ReplaceFile, ReplacesWholeAndLeavesNoTemporaryFile) {
    TempDir dir;
    const fs::path path = dir.path() / "settings.json";
    ASSERT_TRUE(replace_file(path, as_bytes("a longer first text")));
    ASSERT_TRUE(replace_file(path, as_bytes("short")));
    EXPECT_EQ(content_of(path), "short");
    EXPECT_EQ(entries_in(dir.path()), 1u);

    // A folder in the way cannot be replaced; the temporary file goes again.
    fs::create_directory(dir.path() / "taken");
    std::ofstream(dir.path() / "taken" / "inside") << "x";
    EXPECT_FALSE(replace_file(dir.path() / "taken", as_bytes("y")));
    // Two entries, settings.json and the folder, mean the temporary file was removed after the
    // failure.
    EXPECT_EQ(entries_in(dir.path()), 2u);
    EXPECT_EQ(content_of(dir.path() / "taken" / "inside"), "x");
}

}  // namespace
}  // namespace glint::app
