/*
 * Checks where the configuration and downloads folders are found, using a fake environment built
 * from variables, a working directory and an optional home from the user database. The config
 * folder falls back from an override variable to XDG_CONFIG_HOME, then to home/.config, then to
 * the working directory. The downloads folder falls back from the user-dirs.dirs entry to
 * home/Downloads, then to the working directory. The user-dirs parser is also tested on its own
 * with a fixed home.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "glint/app/folders.hpp"
#include "support/fake_environment.hpp"
#include "support/temp_dir.hpp"

namespace glint::app {
namespace {

using testing::fake_environment;

TEST(ConfigDir, FromTheEnvironment) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> variables;
        std::optional<std::filesystem::path> account_home;
        std::filesystem::path expected;
    };
    const Case cases[] = {
        {"override", {{"GLINTPOST_CONFIG_DIR", "/tmp/g"}, {"HOME", "/home/a"}}, std::nullopt, "/tmp/g"},
        {"empty override is ignored",
         {{"GLINTPOST_CONFIG_DIR", ""}, {"HOME", "/home/a"}},
         std::nullopt,
         "/home/a/.config/Glintpost"},
        {"xdg config home", {{"XDG_CONFIG_HOME", "/xdg"}, {"HOME", "/home/a"}}, std::nullopt, "/xdg/Glintpost"},
        {"relative xdg is ignored",
         {{"XDG_CONFIG_HOME", "rel"}, {"HOME", "/home/a"}},
         std::nullopt,
         "/home/a/.config/Glintpost"},
        {"dot-relative xdg is ignored",
         {{"XDG_CONFIG_HOME", "./conf"}, {"HOME", "/home/a"}},
         std::nullopt,
         "/home/a/.config/Glintpost"},
        {"relative xdg without a home", {{"XDG_CONFIG_HOME", "rel"}}, std::nullopt, "/work/here/Glintpost"},
        {"empty xdg is ignored",
         {{"XDG_CONFIG_HOME", ""}, {"HOME", "/home/a"}},
         std::nullopt,
         "/home/a/.config/Glintpost"},
        {"home from the user database", {}, "/home/db", "/home/db/.config/Glintpost"},
        {"empty HOME uses the user database", {{"HOME", ""}}, "/home/db", "/home/db/.config/Glintpost"},
        {"no home at all", {}, std::nullopt, "/work/here/Glintpost"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases set the order: a non-empty GLINTPOST_CONFIG_DIR wins; XDG_CONFIG_HOME counts
        // only when it is absolute and non-empty; an empty HOME is treated as unset, so the
        // database home is used; with no home at all, "/work/here" is the base, even when a
        // relative XDG value is set.
        EXPECT_EQ(config_dir(fake_environment(c.variables, "/work/here", c.account_home)), c.expected);
    }
}

TEST(DownloadsDir, FallsBackStepByStep) {
    TempDir root;
    const auto home = root.path() / "home";
    std::filesystem::create_directories(home / ".config");
    const auto env = fake_environment({{"HOME", home.string()}}, root.path() / "cwd");

    // Not the home folder while there is no Downloads folder yet: saving a
    // page makes it, so the page is where the window says it is.
    EXPECT_EQ(downloads_dir(env), home / "Downloads");

    std::filesystem::create_directories(home / "Downloads");
    EXPECT_EQ(downloads_dir(env), home / "Downloads");

    std::filesystem::create_directories(home / "Fetched Things");
    std::ofstream(home / ".config" / "user-dirs.dirs")
        << "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
        << "XDG_DOWNLOAD_DIR=\"$HOME/Fetched Things\"\n";
    // The configured folder is used once it exists, with $HOME expanded and the space in its name
    // kept; the comment line and the desktop entry are ignored.
    EXPECT_EQ(downloads_dir(env), home / "Fetched Things");

    // A configured folder that does not exist falls back to ~/Downloads.
    std::ofstream(home / ".config" / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/gone\"\n";
    EXPECT_EQ(downloads_dir(env), home / "Downloads");

    // With no HOME, or with a HOME that does not exist, the working directory is used. This
    // differs from a missing Downloads folder inside an existing home, which is still returned.
    EXPECT_EQ(downloads_dir(fake_environment({}, root.path() / "cwd")), root.path() / "cwd");
    EXPECT_EQ(downloads_dir(fake_environment({{"HOME", (root.path() / "missing").string()}}, "/c")), "/c");
}

TEST(DownloadsDir, UserDirsEntries) {
    struct Case {
        const char* text;
        std::optional<std::filesystem::path> expected;
    };
    const Case cases[] = {
        {"XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n", "/home/u/Downloads"},
        {"XDG_DOWNLOAD_DIR=\"/data/dl\"", "/data/dl"},
        {"  XDG_DOWNLOAD_DIR=\"$HOME/a \\\"b\\\"\"\r\n", "/home/u/a \"b\""},
        {"XDG_DOWNLOAD_DIR=\"$HOME/\"", "/home/u"},
        {"XDG_DOWNLOAD_DIR=\"$HOMEX/y\"", std::nullopt},
        {"XDG_DOWNLOAD_DIR=relative", std::nullopt},
        {"XDG_DOWNLOAD_DIR=\"rel/dir\"", std::nullopt},
        {"# XDG_DOWNLOAD_DIR=\"/x\"", std::nullopt},
        {"XDG_DOCUMENTS_DIR=\"$HOME/Docs\"", std::nullopt},
        {"XDG_DOWNLOAD_DIR=\"", std::nullopt},
        {"", std::nullopt},
    };
    // $HOME expands only when a slash follows it, so "$HOME/" gives the home itself and "$HOMEX"
    // is rejected. Escaped quotes are unescaped, and leading spaces and a trailing CR are
    // tolerated. Unquoted, relative, commented-out, unterminated and other-key lines give no
    // folder.
    for (const auto& c : cases) EXPECT_EQ(download_dir_from_user_dirs(c.text, "/home/u"), c.expected) << c.text;
}

}  // namespace
}  // namespace glint::app
