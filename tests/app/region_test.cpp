/*
 * Tests for the paper-size path. locale_name picks a locale string from the environment, and
 * locale_region turns it into a region code. paper_is_letter then combines the paper_size setting
 * word with that region to decide between letter and A4. The table cases fix the parsing rules for
 * the locale string, and the later tests fix which setting wins and which variable is consulted
 * first.
 */
#include <gtest/gtest.h>

#include "glint/app/region.hpp"
#include "support/fake_environment.hpp"

namespace glint::app {
namespace {

using testing::fake_environment;

TEST(Region, FromLocaleNames) {
    struct Case {
        const char* locale;
        std::optional<std::string> region;
        bool letter_when_auto;
    };
    // Going by these rows, a ".codeset" and an "@modifier" suffix are ignored, and the part after
    // "_" or "-" must be two letters, which are uppercased ("en_gb" gives "GB"). Digits ("419",
    // "u1"), a missing part ("en", "us") or the C/POSIX names give no region. Under "auto", the
    // rows expect letter paper for US, CA, MX and PH and A4 for the other regions listed.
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
        // Every row with no region expects false, so "auto" without a region falls back to A4.
        EXPECT_EQ(paper_is_letter("auto", region), c.letter_when_auto);
    }
}

// "letter" and "a4" override the region. "A5" and "letter-ish" are not recognised, so they act as
// "auto": US gives letter, and no region gives A4.
TEST(Region, ExplicitPaperSizeWinsAndUnknownValuesMeanAuto) {
    EXPECT_TRUE(paper_is_letter("letter", std::string("DE")));
    EXPECT_FALSE(paper_is_letter("a4", std::string("US")));
    EXPECT_TRUE(paper_is_letter("A5", std::string("US")));
    EXPECT_FALSE(paper_is_letter("letter-ish", std::nullopt));
}

TEST(Region, LocaleNameFollowsThePrecedence) {
    EXPECT_EQ(locale_name(fake_environment({{"LC_ALL", "en_US.UTF-8"}, {"LC_PAPER", "de_DE"}, {"LANG", "fr_FR"}})),
              "en_US.UTF-8");
    // An empty LC_ALL counts as unset, so the order is LC_ALL, then LC_PAPER, then LANG.
    EXPECT_EQ(locale_name(fake_environment({{"LC_ALL", ""}, {"LC_PAPER", "de_DE"}, {"LANG", "fr_FR"}})), "de_DE");
    EXPECT_EQ(locale_name(fake_environment({{"LANG", "fr_FR"}})), "fr_FR");
    EXPECT_EQ(locale_name(fake_environment({})), std::nullopt);

    EXPECT_EQ(locale_region(fake_environment({{"LC_PAPER", "en_CA.UTF-8"}, {"LANG", "de_DE"}})), "CA");
    // The chosen name "C.UTF-8" yields no region, and a missing locale also yields no region.
    EXPECT_EQ(locale_region(fake_environment({{"LANG", "C.UTF-8"}})), std::nullopt);
    EXPECT_EQ(locale_region(fake_environment({})), std::nullopt);
}

}  // namespace
}  // namespace glint::app
