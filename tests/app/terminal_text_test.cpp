#include "glint/app/terminal_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace glint::app {
namespace {

TEST(TerminalText, EscapesWhatCouldDriveOrReorderTheTerminal) {
    struct Case {
        std::string in;
        std::string text;  // terminal_safe
        std::string line;  // terminal_safe_line
    };
    // "\xc2\x9b" is the two-byte UTF-8 form of U+009B, so it is escaped as one code point. U+200F
    // and U+2029 are left as they are.
    const std::vector<Case> cases = {
        {"plain é 字", "plain é 字", "plain é 字"},
        {"a\nb\tc", "a\nb\tc", "a\\u000ab\\u0009c"},
        {"\x1b]0;title\x07", "\\u001b]0;title\\u0007", "\\u001b]0;title\\u0007"},  // window title
        {"x\x1b[2K\r", "x\\u001b[2K\\u000d", "x\\u001b[2K\\u000d"},  // erase line
        {"\x7f", "\\u007f", "\\u007f"},
        {"\xc2\x9b"
         "31m",
         "\\u009b31m", "\\u009b31m"},  // C1 CSI
        {"evil\u202Etxt.exe", "evil\\u202etxt.exe", "evil\\u202etxt.exe"},
        {"\u202A\u202D\u2066\u2069", "\\u202a\\u202d\\u2066\\u2069", "\\u202a\\u202d\\u2066\\u2069"},
        {"\u200F\u2029", "\u200F\u2029", "\u200F\u2029"},  // marks that reorder nothing stay
        {"bad \xff byte", "bad \uFFFD byte", "bad \uFFFD byte"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(terminal_safe(c.in), c.text) << c.in;
        EXPECT_EQ(terminal_safe_line(c.in), c.line) << c.in;
    }
}

}  // namespace
}  // namespace glint::app
