#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "state/status_line.hpp"
#include "state/text_format.hpp"

namespace glint::desktop {
namespace {

TEST(StatusClass, FollowsTheWordsInTheirOrder) {
    struct Case {
        const char* text;
        StatusClass expected;
    };
    const Case cases[] = {
        {"Preparing…", StatusClass::Busy},
        {"Locking…", StatusClass::Busy},
        {"Making the page…", StatusClass::Busy},
        {"Waiting for the receiver", StatusClass::Busy},
        {"Nothing to send.", StatusClass::Error},
        {"Password: Use at least 6 characters.", StatusClass::Error},
        {"Could not make the page: io: disk full", StatusClass::Error},
        {"Saved Glintpost paper - a.pdf to Downloads. Print it at 100% size.", StatusClass::Done},
        {"Sent on this Wi-Fi.", StatusClass::Done},
        {"Copied.", StatusClass::Done},
        {"Unlocked", StatusClass::Done},
        {"Save failed: io: read-only", StatusClass::Error},
        {"Could not open: invalid pack: bad magic", StatusClass::Error},
        {"No camera. Point another device at codes, or use this Wi-Fi.", StatusClass::Error},
        {"This Wi-Fi is turned off in Settings.", StatusClass::Error},
        {"No nearby send on this Wi-Fi.", StatusClass::Error},
        {"Enter the 4-digit code from the other screen.", StatusClass::Attention},
        {"Saw a code that is not an Glintpost packet.", StatusClass::Attention},
        // An Error word wins over a Done word.
        {"Sent, but saving failed", StatusClass::Error},
        {"Connection lost  You can still show codes on this screen.", StatusClass::Attention},
        {"Wrong PIN  You can still show codes on this screen.", StatusClass::Attention},
        {"Fast: error talking to peer  You can still show codes on this screen.", StatusClass::Error},
        // Words are plain substrings; only ASCII letters are lower-cased.
        {"Data present", StatusClass::Done},
        {"The files are no longer kept here, so they can't be sent again.", StatusClass::Done},
        {"QR: version too small", StatusClass::Error},
        {"Qr: data too big", StatusClass::Error},
        {"qr code seen", StatusClass::Attention},
        {"Cancelled.", StatusClass::Attention},
        {"Wi-Fi is already encrypted with its PIN. Turn off the password to use Wi-Fi.", StatusClass::Attention},
        {"PASSWORD: too short", StatusClass::Error},
        {"", StatusClass::Attention},
    };
    for (const auto& c : cases) EXPECT_EQ(status_class(c.text), c.expected) << c.text;
}

TEST(StatusClass, ColoursOfEachClass) {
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
    const Case cases[] = {
        {0.0, "about a second"},    {1.49, "about a second"},   {1.5, "about 2 seconds"},
        {12.4, "about 12 seconds"}, {89.0, "about 89 seconds"}, {89.6, "about 90 seconds"},
        {90.0, "about 2 minutes"},  {120.0, "about 2 minutes"}, {121.0, "about 3 minutes"},
        {150.0, "about 3 minutes"}, {-5.0, "about a second"},   {std::nan(""), "about a second"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_duration(c.seconds), c.text) << c.seconds;
    EXPECT_FALSE(format_duration(std::numeric_limits<double>::infinity()).empty());
}

TEST(TextFormat, CapitalizeFirstUpperCasesOneCharacter) {
    struct Case {
        const char* text;
        const char* expected;
    };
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
