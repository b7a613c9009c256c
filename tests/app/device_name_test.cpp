/*
 * Checks how default device names are built, which names count as usable, and how the saved name
 * is read back from settings. The name generator takes a function that gets the alphabet size and
 * returns an index into the alphabet, so a test can drive it step by step or leave it random.
 * Reading a saved name takes a function that makes the fallback name, and it must leave the
 * settings folder untouched in every case.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>

#include "glint/app/device_name.hpp"
#include "glint/app/settings.hpp"
#include "glint/base/posix_io.hpp"
#include "support/temp_dir.hpp"

namespace glint::app {
namespace {

TEST(DeviceName, TemplateAndAlphabet) {
    std::uint32_t next = 0;
    // Returns 0, 1, 2 on successive calls, so the expected "012" shows each index is used directly
    // as a position in the alphabet; the second call always returns n - 1 and so picks the last
    // character, Z.
    const auto counting = [&](std::uint32_t n) { return next++ % n; };
    EXPECT_EQ(default_device_name("Linux", counting), "Linux-Glint-012");
    EXPECT_EQ(default_device_name("Win", [](std::uint32_t n) { return n - 1; }), "Win-Glint-ZZZ");

    std::set<char> seen;
    // Runs the random generator 400 times; the part after the 12-character "Linux-Glint-" prefix
    // must stay three characters long and come only from the alphabet.
    for (int i = 0; i < 400; ++i) {
        const std::string name = default_device_name();
        ASSERT_EQ(name.size(), std::string("Linux-Glint-XXX").size());
        ASSERT_TRUE(name.starts_with("Linux-Glint-"));
        for (char c : name.substr(12)) seen.insert(c);
    }
    for (char c : seen) EXPECT_NE(kDeviceNameAlphabet.find(c), std::string_view::npos) << c;
    EXPECT_EQ(kDeviceNameAlphabet.size(), 33u);
    EXPECT_EQ(kDeviceNameAlphabet.find_first_of("ILO"), std::string_view::npos);
}

TEST(DeviceName, UsableNames) {
    struct Case {
        const char* name;
        bool usable;
    };
    const Case cases[] = {
        {"Desk", true},
        {"Linux-Glint-7QX", true},
        {" Desk ", true},
        {"K\xc3\xbc"
         "che",
         true},
        {"", false},
        {"   ", false},
        {"\t\n", false},
        {"a|b", false},
        {"|", false},
        {"Desk|", false},
    };
    // Surrounding spaces and UTF-8 letters are accepted; an empty or whitespace-only name is
    // refused, and so is a '|' anywhere in the name.
    for (const auto& c : cases) EXPECT_EQ(is_usable_device_name(c.name), c.usable) << c.name;
}

// The command line reads the name the window saved and never writes the file.
TEST(DeviceName, SavedNameIsReadWithTheSettingsRules) {
    const auto file_with_name = [](std::string name) { return settings_to_json(default_settings(std::move(name))); };
    struct Case {
        const char* what;
        std::optional<std::string> file;  // settings.json, or none
        std::string expected;
    };
    const Case cases[] = {
        {"saved name", file_with_name("Test Desk"), "Test Desk"},
        {"a bar would break the ticket", file_with_name("Desk|192.168.1.9"), "Fresh-Default"},
        {"blank name", file_with_name("  \t"), "Fresh-Default"},
        {"empty name", file_with_name(""), "Fresh-Default"},
        {"file the window refuses", std::string(R"({"device_name": "Test Desk"})"), "Fresh-Default"},
        {"not JSON", std::string("device_name=Desk"), "Fresh-Default"},
        {"no file", std::nullopt, "Fresh-Default"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const auto path = dir.path() / kSettingsFileName;
        if (c.file) {
            std::ofstream(path, std::ios::binary) << *c.file;
        }
        // The fallback is used when the file is missing, when the saved name is blank or contains
        // '|', and when the file is not accepted as settings, including JSON that holds only
        // device_name.
        EXPECT_EQ(saved_device_name(dir.path(), [] { return std::string("Fresh-Default"); }), c.expected);
        // Nothing was written: the file is as it was, or still absent.
        if (c.file) {
            const auto bytes = read_file(path, 1 << 20);
            ASSERT_TRUE(bytes);
            EXPECT_EQ(as_text(*bytes), *c.file);
        } else {
            EXPECT_FALSE(std::filesystem::exists(path));
        }
        // Counting entries also proves that no temporary or new file was left in the folder.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), c.file ? 1 : 0);
    }
}

}  // namespace
}  // namespace glint::app
