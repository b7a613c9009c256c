/*
 * Tests the command-line parser against one sample declaration, kCopy. The tests cover operands,
 * option values, repeats, choices and exclusions, the help check, the rendered help page, spoken
 * lists, and the checks that find mistakes in declarations. Error texts are compared whole,
 * because users see them as written.
 */
#include "command_line.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "shell_completion.hpp"

namespace glint::cli {
namespace {

// Each option exercises one feature: a short form, a list of choices, repeating, exclusion, a
// plain switch, and a name too long for the help column. FILE accepts at most 2 operands, so a
// third is refused.
const CommandDeclaration kCopy{
    .name = "copy",
    .summary = "copy a file",
    .usage =
        "copy FILE... -o OUT [--mode NAME]\n"
        "     [--skip PATTERN]...",
    .about = "Copies.\n",
    .options =
        {{.name = "--output", .short_name = "-o", .value = "OUT", .help = "where to", .completion = Completion::Files},
         {.name = "--mode",
          .value = "NAME",
          .help = "fast or safe\nand nothing else",
          .completion = Completion::Choices,
          .choices = {"fast", "safe"}},
         {.name = "--skip", .value = "PATTERN", .help = "leave out", .repeats = true},
         {.name = "--verbose", .short_name = "-v", .help = "say more"},
         {.name = "--left", .help = "to the left", .excludes = "--right"},
         {.name = "--right", .help = "to the right"},
         {.name = "--a-rather-long-option", .value = "VALUE", .help = "on a line of its own"}},
    .operands = {{.name = "FILE", .help = "file", .most = 2}}};

// One row of the parameterised parse test. When error is empty, the parse must succeed with these
// operands and this --output value.
struct ParseCase {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> operands;
    std::optional<std::string> output;
    std::string error;  // empty when the arguments are usable
};

// Named in test listings by the case's name, not its bytes.
void PrintTo(const ParseCase& c, std::ostream* out) { *out << c.name; }

// Empty fixture; gtest needs a class to attach TEST_P cases to.
class ParseArguments : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseArguments, ReadsWhatTheDeclarationSays) {
    const ParseCase& c = GetParam();
    // kCopy is a global built before main, so every case parses against the same declaration.
    const auto parsed = parse_arguments(kCopy, c.args);
    if (!c.error.empty()) {
        ASSERT_FALSE(parsed.has_value());
        EXPECT_EQ(parsed.error(), c.error);
        return;
    }
    // Streaming the error makes an unexpected refusal show why.
    ASSERT_TRUE(parsed.has_value()) << parsed.error();
    EXPECT_EQ(parsed->operands(), c.operands);
    EXPECT_EQ(parsed->value("--output"), c.output);
}

// The name generator turns each case name into the test name, so every name must be unique and
// made only of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseArguments,
    testing::Values(
        ParseCase{"OperandsAroundOptions", {"a", "-o", "out", "b"}, {"a", "b"}, "out", ""},
        ParseCase{"LongAndShortFormAreOne", {"--output", "one", "-o", "two", "a"}, {"a"}, "two", ""},
        ParseCase{"DashIsAnOperand", {"-", "-o", "-"}, {"-"}, "-", ""},
        ParseCase{"ValueStartingWithDash", {"a", "-o", "-v"}, {"a"}, "-v", ""},
        ParseCase{"DoubleDashEndsOptions", {"-o", "x", "--", "-v"}, {"-v"}, "x", ""},
        ParseCase{"SecondDoubleDashIsAnOperand", {"--", "--", "a"}, {"--", "a"}, std::nullopt, ""},
        ParseCase{"UnknownOption",
                  {"a", "--frobnicate"},
                  {},
                  {},
                  "copy: unexpected argument '--frobnicate' (see glint copy --help)"},
        ParseCase{"UnknownShortOption", {"-x"}, {}, {}, "copy: unexpected argument '-x' (see glint copy --help)"},
        ParseCase{"TooManyOperands", {"a", "b", "c"}, {}, {}, "copy: unexpected argument 'c' (see glint copy --help)"},
        ParseCase{"MissingValueNamesTheFormUsed", {"a", "-o"}, {}, {}, "copy: -o needs OUT (see glint copy --help)"},
        ParseCase{
            "ValueNotAmongTheChoices", {"--mode", "slow"}, {}, {}, "copy: unknown mode 'slow' (choose fast or safe)"},
        ParseCase{"ExclusionEitherWay", {"--right", "--left"}, {}, {}, "copy: --left and --right exclude each other"},
        ParseCase{"SwitchGivenTwice", {"-v", "--verbose"}, {}, std::nullopt, ""}),
    [](const testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

// --skip keeps every value in order, while --mode, which does not repeat, keeps only the last
// value, "safe". has() accepts the short form "-v".
TEST(ParseArguments, RepeatedOptionKeepsEveryValueInOrder) {
    const std::vector<std::string> args{"--skip", "*.bin", "--mode", "fast", "--skip", "build/", "--mode", "safe"};
    const auto parsed = parse_arguments(kCopy, args);
    ASSERT_TRUE(parsed.has_value()) << parsed.error();
    EXPECT_EQ(parsed->values("--skip"), (std::vector<std::string>{"*.bin", "build/"}));
    EXPECT_EQ(parsed->value("--mode"), "safe");
    EXPECT_FALSE(parsed->has("-v"));
}

// Asking about a name kCopy does not declare ends the process with a message, instead of quietly
// returning false.
TEST(ParseArguments, AskingForAnUndeclaredOptionIsAFaultOfTheCode) {
    const auto parsed = parse_arguments(kCopy, std::vector<std::string>{});
    ASSERT_TRUE(parsed.has_value());
    EXPECT_DEATH((void)parsed->has("--outptu"), "undeclared option --outptu");
}

// help is wanted only when -h or --help is read as an option. It does not count after "--", as the
// value of -o or --skip, or as part of a longer word.
TEST(WantsHelp, OnlyAsAnOptionBeforeTheEndOfOptions) {
    struct Case {
        std::vector<std::string> args;
        bool help;
    };
    const std::vector<Case> cases = {
        {{"a", "-h"}, true},
        {{"--help", "--"}, true},
        {{"--", "--help"}, false},
        {{"--helpful"}, false},
        {{"-o", "--help"}, false},  // a file named "--help"
        {{"--skip", "-h", "-v"}, false},
        {{"-o", "out", "-h"}, true},
        {{"-v", "-h"}, true},  // a switch takes no value
    };
    for (const Case& c : cases)
        EXPECT_EQ(wants_help(kCopy, c.args), c.help) << fmt::format("{}", fmt::join(c.args, " "));
}

// Continuation lines of the usage gain the seven spaces of "Usage: ", so 5 become 12. Help starts
// at column 24, and a multi-line help continues there. An option name too long for that column
// puts its help on the next line.
TEST(HelpText, UsageProseAndTheOptionsTable) {
    EXPECT_EQ(help_text(kCopy),
              "Usage: glint copy FILE... -o OUT [--mode NAME]\n"
              "            [--skip PATTERN]...\n"
              "\n"
              "Copies.\n"
              "\n"
              "Options:\n"
              "  -o, --output OUT      where to\n"
              "      --mode NAME       fast or safe\n"
              "                        and nothing else\n"
              "      --skip PATTERN    leave out\n"
              "  -v, --verbose         say more\n"
              "      --left            to the left\n"
              "      --right           to the right\n"
              "      --a-rather-long-option VALUE\n"
              "                        on a line of its own\n");
}

// Joins with commas and puts "or" before the last item; one item stands alone.
TEST(SpokenList, CommasThenOr) {
    const std::vector<std::string_view> three{"a", "b", "c"};
    EXPECT_EQ(spoken_list(three), "a, b or c");
    EXPECT_EQ(spoken_list(std::span(three).first(1)), "a");
}

// Each small declaration holds one mistake, and the report must name it. Only the substring is
// checked, so the dangling case leaves out its command prefix.
TEST(DeclarationProblems, EachMistakeIsNamed) {
    const CommandDeclaration twice{.name = "twice",
                                   .options = {{.name = "--out", .short_name = "-o", .help = "x"},
                                               {.name = "--other", .short_name = "-o", .help = "y"}}};
    const CommandDeclaration takes_help{.name = "helpful", .options = {{.name = "--help", .help = "mine"}}};
    const CommandDeclaration dangling{.name = "dangling",
                                      .options = {{.name = "--left", .help = "x", .excludes = "--right"}}};
    const CommandDeclaration no_words{
        .name = "words", .options = {{.name = "--mode", .value = "M", .help = "x", .completion = Completion::Choices}}};
    const CommandDeclaration silent{.name = "silent", .options = {{.name = "--quietly"}}};
    const CommandDeclaration middle{.name = "middle", .operands = {{.name = "A", .most = kAnyNumber}, {.name = "B"}}};
    struct Case {
        const CommandDeclaration* declaration;
        const char* named;
    };
    for (const Case& c :
         {Case{&twice, "twice: -o declared twice"}, Case{&takes_help, "helpful: --help declared twice"},
          Case{&dangling, "excludes the undeclared --right"},
          Case{&no_words, "words: --mode offers a list of words it does not have"},
          Case{&silent, "silent: --quietly has no help"}, Case{&middle, "middle: only the last operand repeats"}}) {
        const std::vector<const CommandDeclaration*> declarations{c.declaration};
        EXPECT_NE(declaration_problems(declarations).find(c.named), std::string::npos)
            << c.named << " in: " << declaration_problems(declarations);
    }
    // Two declarations with the same name are a problem even when each is valid on its own.
    const std::vector<const CommandDeclaration*> both{&kCopy, &kCopy};
    EXPECT_NE(declaration_problems(both).find("two commands named copy"), std::string::npos);
    const std::vector<const CommandDeclaration*> good{&kCopy};
    // An empty string means no problems were found.
    EXPECT_EQ(declaration_problems(good), "");
}

}  // namespace
}  // namespace glint::cli
