/*
 * Checks the status-line and text-format helpers against tables of inputs. It covers how a core
 * error is classed and worded, the fixed colours of each status class, and the rounding of sizes,
 * durations and first-letter capitals.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "state/status_line.hpp"
#include "state/text_format.hpp"

namespace glint::desktop {
namespace {

// A failed operation of the core is an error notice, whatever its words;
// only a send the user cancelled is not.
TEST(StatusClass, OfACoreErrorFollowsItsCategory) {
    struct Case {
        CoreError error;
        StatusClass expected;
        const char* text;
    };
    const Case cases[] = {
        {CoreError::wrong_password(), StatusClass::Error, "Wrong password"},
        {CoreError::hash_mismatch(), StatusClass::Error, "The data is damaged: its fingerprint does not match"},
        {CoreError::fast(WifiReason::Declined, "peer declined"), StatusClass::Error,
         "The other side declined the transfer"},
        {CoreError::io("No space left on device"), StatusClass::Error, "No space left on device"},
        {CoreError::out_of_memory(), StatusClass::Error, "Out of memory"},
        {CoreError::payload_exceeds_cap(10, 5), StatusClass::Error, "Too large: 10 B where at most 5 B can be taken"},
        {CoreError::cancelled(), StatusClass::Attention, "Cancelled."},
    };
    // Each case checks both the class and the plain-language text. The text also names the case
    // when the class check fails.
    for (const auto& c : cases) {
        EXPECT_EQ(status_class(c.error), c.expected) << c.text;
        EXPECT_EQ(error_text(c.error), c.text);
    }
}

TEST(StatusClass, ColoursOfEachClass) {
    // Fills are written with three components, so they take Rgba's default fourth component. Every
    // outline gives 115 as its fourth.
    EXPECT_EQ(status_colours(StatusClass::Error).fill, (Rgba{62, 24, 28}));
    EXPECT_EQ(status_colours(StatusClass::Error).outline, (Rgba{240, 113, 113, 115}));
    EXPECT_EQ(status_colours(StatusClass::Busy).fill, (Rgba{20, 32, 52}));
    EXPECT_EQ(status_colours(StatusClass::Busy).outline, (Rgba{200, 245, 66, 115}));
    EXPECT_EQ(status_colours(StatusClass::Done).fill, (Rgba{18, 48, 34}));
    EXPECT_EQ(status_colours(StatusClass::Done).outline, (Rgba{94, 224, 160, 115}));
    EXPECT_EQ(status_colours(StatusClass::Attention).fill, (Rgba{58, 42, 16}));
    EXPECT_EQ(status_colours(StatusClass::Attention).outline, (Rgba{245, 185, 66, 115}));
}

TEST(TextFormat, SizesUseBinaryMultiples) {
    struct Case {
        std::uint64_t bytes;
        const char* text;
    };
    // Sizes show one decimal below a gigabyte and two from there on. The unit is picked on the raw
    // count, so 1048575 bytes stays "1024.0 KB" instead of rounding up to "1.0 MB". Gigabytes are
    // the largest unit, so UINT64_MAX reads as 17179869184.00 GB.
    const Case cases[] = {
        {0, "0 B"},
        {1023, "1023 B"},
        {1024, "1.0 KB"},
        {1536, "1.5 KB"},
        {1048575, "1024.0 KB"},
        {1048576, "1.0 MB"},
        {33554432, "32.0 MB"},
        {1073741823, "1024.0 MB"},
        {1073741824, "1.00 GB"},
        {53687091200ULL, "50.00 GB"},
        {UINT64_MAX, "17179869184.00 GB"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_size(c.bytes), c.text) << c.bytes;
}

TEST(TextFormat, DurationsReadAsRoughTimes) {
    struct Case {
        double seconds;
        const char* text;
    };
    // Seconds round to the nearest whole number; anything below 1.5, negative or NaN reads as
    // "about a second". From 90 seconds on, minutes are used and rounded up: 90 and 120 give 2,
    // while 121 and 150 give 3. 89.6 rounds to 90 but stays in seconds, because the switch looks
    // at the unrounded value.
    const Case cases[] = {
        {0.0, "about a second"},    {1.49, "about a second"},   {1.5, "about 2 seconds"},
        {12.4, "about 12 seconds"}, {89.0, "about 89 seconds"}, {89.6, "about 90 seconds"},
        {90.0, "about 2 minutes"},  {120.0, "about 2 minutes"}, {121.0, "about 3 minutes"},
        {150.0, "about 3 minutes"}, {-5.0, "about a second"},   {std::nan(""), "about a second"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_duration(c.seconds), c.text) << c.seconds;
    // Infinity is only required to give some text.
    EXPECT_FALSE(format_duration(std::numeric_limits<double>::infinity()).empty());
}

TEST(TextFormat, CapitalizeFirstUpperCasesOneCharacter) {
    struct Case {
        const char* text;
        const char* expected;
    };
    // The first character goes through full case mapping, so one character can become two ("ß" to
    // "SS", the "ﬁ" ligature to "FI"), and the rest is left alone. Text with no lowercase first
    // letter, and byte sequences that are not valid UTF-8, come back unchanged.
    const Case cases[] = {
        {"wrong password", "Wrong password"},
        {"", ""},
        {"Already", "Already"},
        {"1 file", "1 file"},
        {"äpfel und birnen", "Äpfel und birnen"},
        {"éa", "Éa"},
        {"ßtraße", "SStraße"},
        {"ﬁle", "FIle"},
        {"ǆ", "Ǆ"},
        {"ωmega", "Ωmega"},
        {"яблоко", "Яблоко"},
        {"io: no space", "Io: no space"},
        {"\xff\xfe broken", "\xff\xfe broken"},
        {"\xc3", "\xc3"},
        {"\xe0\x80\x80 overlong", "\xe0\x80\x80 overlong"},
    };
    for (const auto& c : cases) EXPECT_EQ(capitalize_first(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace glint::desktop
