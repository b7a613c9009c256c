/*
 * Checks that the region comes from the country part of the paper locale. It also checks that file
 * URIs percent-encode and decode paths strictly.
 */
#include <gtest/gtest.h>

#include "system/desktop_portal.hpp"
#include "system/system_services.hpp"
#include "test_support.hpp"

namespace glint::desktop {
namespace {

using testing::fake_environment;

TEST(SystemServices, RegionComesFromTheLocale) {
    SystemServices services;
    services.environment = fake_environment({{"LC_PAPER", "en_CA.UTF-8"}});
    EXPECT_EQ(services.region(), "CA");
}

TEST(FileUri, EncodesEverythingButPlainCharacters) {
    // Letters, digits, '/', '-', '_' and '~' stay as they are. Space, comma and quotes are
    // escaped, and each byte of a UTF-8 character is escaped in upper-case hex.
    EXPECT_EQ(file_uri("/home/u/My Files/a,b'c\".txt"), "file:///home/u/My%20Files/a%2Cb%27c%22.txt");
    EXPECT_EQ(file_uri("/tmp/\xc3\xa4-x_y~z"), "file:///tmp/%C3%A4-x_y~z");
    EXPECT_EQ(path_from_file_uri("file:///home/u/My%20Files/%C3%A4.txt"),
              std::filesystem::path("/home/u/My Files/\xc3\xa4.txt"));
    EXPECT_EQ(path_from_file_uri(file_uri("/a b/c%d")), std::filesystem::path("/a b/c%d"));
    // Decoding refuses a URI with a host, another scheme, an escape cut short, non-hex digits and
    // an escaped NUL byte.
    EXPECT_EQ(path_from_file_uri("file://host/share"), std::nullopt);
    EXPECT_EQ(path_from_file_uri("https://example.org/a"), std::nullopt);
    EXPECT_EQ(path_from_file_uri("file:///a%2"), std::nullopt);
    EXPECT_EQ(path_from_file_uri("file:///a%zz"), std::nullopt);
    EXPECT_EQ(path_from_file_uri("file:///a%00b"), std::nullopt);
}

}  // namespace
}  // namespace glint::desktop
