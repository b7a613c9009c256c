#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "device/default_device_name.hpp"
#include "system/desktop_portal.hpp"
#include "system/folders.hpp"
#include "system/region.hpp"
#include "system/system_services.hpp"
#include "test_support.hpp"

namespace glint::desktop {
namespace {

using testing::fake_environment;
using testing::TempDir;

TEST(ConfigDir, FromTheEnvironment) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> variables;
        std::optional<std::filesystem::path> account_home;
        std::filesystem::path expected;
    };
    const Case cases[] = {
        {"override", {{"GLINTPOST_CONFIG_DIR", "/tmp/g"}, {"HOME", "/home/a"}}, std::nullopt, "/tmp/g"},
        {"empty override is ignored", {{"GLINTPOST_CONFIG_DIR", ""}, {"HOME", "/home/a"}}, std::nullopt, "/home/a/.config/Glintpost"},
        {"xdg config home", {{"XDG_CONFIG_HOME", "/xdg"}, {"HOME", "/home/a"}}, std::nullopt, "/xdg/Glintpost"},
        {"relative xdg is ignored", {{"XDG_CONFIG_HOME", "rel"}, {"HOME", "/home/a"}}, std::nullopt, "/home/a/.config/Glintpost"},
        {"empty xdg is ignored", {{"XDG_CONFIG_HOME", ""}, {"HOME", "/home/a"}}, std::nullopt, "/home/a/.config/Glintpost"},
        {"home from the user database", {}, "/home/db", "/home/db/.config/Glintpost"},
        {"empty HOME uses the user database", {{"HOME", ""}}, "/home/db", "/home/db/.config/Glintpost"},
        {"no home at all", {}, std::nullopt, "/work/here/Glintpost"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(config_dir(fake_environment(c.variables, "/work/here", c.account_home)), c.expected);
    }
}

TEST(DownloadsDir, FallsBackStepByStep) {
    TempDir root;
    const auto home = root.path() / "home";
    std::filesystem::create_directories(home / ".config");
    const auto env = fake_environment({{"HOME", home.string()}}, root.path() / "cwd");

    EXPECT_EQ(downloads_dir(env), home);  // no Downloads folder yet

    std::filesystem::create_directories(home / "Downloads");
    EXPECT_EQ(downloads_dir(env), home / "Downloads");

    std::filesystem::create_directories(home / "Fetched Things");
    std::ofstream(home / ".config" / "user-dirs.dirs")
        << "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
        << "XDG_DOWNLOAD_DIR=\"$HOME/Fetched Things\"\n";
    EXPECT_EQ(downloads_dir(env), home / "Fetched Things");

    // A configured folder that does not exist falls back to ~/Downloads.
    std::ofstream(home / ".config" / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/gone\"\n";
    EXPECT_EQ(downloads_dir(env), home / "Downloads");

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
    for (const auto& c : cases) EXPECT_EQ(download_dir_from_user_dirs(c.text, "/home/u"), c.expected) << c.text;
}

TEST(Region, FromLocaleNames) {
    struct Case {
        const char* locale;
        std::optional<std::string> region;
        bool letter_when_auto;
    };
    const Case cases[] = {
        {"en_US.UTF-8", "US", true},
        {"en-US", "US", true},
        {"de_DE.UTF-8", "DE", false},
        {"fr_CA.UTF-8", "CA", true},
        {"es_MX", "MX", true},
        {"fil_PH.UTF-8", "PH", true},
        {"zh-Hant-TW", "TW", false},
        {"sr_RS@latin", "RS", false},
        {"ca_ES.UTF-8@valencia", "ES", false},
        {"es-419", std::nullopt, false},
        {"en", std::nullopt, false},
        {"C", std::nullopt, false},
        {"POSIX", std::nullopt, false},
        {"C.UTF-8", std::nullopt, false},
        {"us", std::nullopt, false},
        {"", std::nullopt, false},
        {"en_u1", std::nullopt, false},
        {"en_gb", "GB", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        const auto region = region_from_locale_name(c.locale);
        EXPECT_EQ(region, c.region);
        EXPECT_EQ(paper_is_letter("auto", region), c.letter_when_auto);
    }
}

TEST(Region, ExplicitPaperSizeWinsAndUnknownValuesMeanAuto) {
    EXPECT_TRUE(paper_is_letter("letter", std::string("DE")));
    EXPECT_FALSE(paper_is_letter("a4", std::string("US")));
    EXPECT_TRUE(paper_is_letter("A5", std::string("US")));
    EXPECT_FALSE(paper_is_letter("letter-ish", std::nullopt));
}

TEST(Region, LocaleNameFollowsThePrecedence) {
    EXPECT_EQ(locale_name(fake_environment({{"LC_ALL", "en_US.UTF-8"}, {"LC_PAPER", "de_DE"}, {"LANG", "fr_FR"}})), "en_US.UTF-8");
    EXPECT_EQ(locale_name(fake_environment({{"LC_ALL", ""}, {"LC_PAPER", "de_DE"}, {"LANG", "fr_FR"}})), "de_DE");
    EXPECT_EQ(locale_name(fake_environment({{"LANG", "fr_FR"}})), "fr_FR");
    EXPECT_EQ(locale_name(fake_environment({})), std::nullopt);

    SystemServices services;
    services.environment = fake_environment({{"LC_PAPER", "en_CA.UTF-8"}});
    EXPECT_EQ(services.region(), "CA");
}

TEST(DeviceName, TemplateAndAlphabet) {
    std::uint32_t next = 0;
    const auto counting = [&](std::uint32_t n) { return next++ % n; };
    EXPECT_EQ(default_device_name("Linux", counting), "Linux-Glint-012");
    EXPECT_EQ(default_device_name("Win", [](std::uint32_t n) { return n - 1; }), "Win-Glint-ZZZ");

    std::set<char> seen;
    for (int i = 0; i < 400; ++i) {
        const std::string name = default_device_name();
        ASSERT_EQ(name.size(), std::string("Linux-Glint-XXX").size());
        ASSERT_TRUE(name.starts_with("Linux-Glint-"));
        for (char c : name.substr(12)) seen.insert(c);
    }
    for (char c : seen) EXPECT_NE(device_name_alphabet.find(c), std::string_view::npos) << c;
    EXPECT_EQ(device_name_alphabet.size(), 33u);
    EXPECT_EQ(device_name_alphabet.find_first_of("ILO"), std::string_view::npos);
}

TEST(FileUri, EncodesEverythingButPlainCharacters) {
    EXPECT_EQ(file_uri("/home/u/My Files/a,b'c\".txt"), "file:///home/u/My%20Files/a%2Cb%27c%22.txt");
    EXPECT_EQ(file_uri("/tmp/\xc3\xa4-x_y~z"), "file:///tmp/%C3%A4-x_y~z");
    EXPECT_EQ(path_from_file_uri("file:///home/u/My%20Files/%C3%A4.txt"), std::filesystem::path("/home/u/My Files/\xc3\xa4.txt"));
    EXPECT_EQ(path_from_file_uri(file_uri("/a b/c%d")), std::filesystem::path("/a b/c%d"));
    EXPECT_EQ(path_from_file_uri("file://host/share"), std::nullopt);
    EXPECT_EQ(path_from_file_uri("https://example.org/a"), std::nullopt);
    EXPECT_EQ(path_from_file_uri("file:///a%2"), std::nullopt);
    EXPECT_EQ(path_from_file_uri("file:///a%zz"), std::nullopt);
    EXPECT_EQ(path_from_file_uri("file:///a%00b"), std::nullopt);
}

}  // namespace
}  // namespace glint::desktop
