#pragma once

// A command's options, declared once: the declaration parses the arguments,
// writes the command's --help and feeds the shell completions.

#include <cstddef>
#include <expected>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace glint::cli {

// What a shell offers for a value or an operand.
enum class Completion { Nothing, Files, Folders, Choices };

struct OptionDeclaration {
    std::string_view name;  // "--output"
    std::string_view short_name = {};  // "-o", or empty
    std::string_view value = {};  // "OUT" when it takes a value; empty for a switch
    std::string_view help = {};  // a line for --help; '\n' continues it on the next line
    Completion completion = Completion::Nothing;
    std::vector<std::string_view> choices = {};  // when given, the only values it takes
    bool repeats = false;  // each use adds a value, else the last one counts
    std::string_view excludes = {};  // an option that cannot go with this one

    bool takes_value() const { return !value.empty(); }
};

// Options every command takes, read from the whole command line before the
// command's own (--json only by the commands that report results).
inline const OptionDeclaration kHelpOption{.name = "--help", .short_name = "-h", .help = "show the options"};
inline const OptionDeclaration kQuietOption{
    .name = "--quiet", .short_name = "-q", .help = "only results, warnings and errors"};
inline const OptionDeclaration kJsonOption{.name = "--json", .help = "one JSON object per result on standard output"};

// Options that mean the same in each command that takes them.
inline const OptionDeclaration kOutputFileOption{.name = "--output",
                                                 .short_name = "-o",
                                                 .value = "OUT",
                                                 .help = "the file to write",
                                                 .completion = Completion::Files};
inline const OptionDeclaration kPasswordFileOption{.name = "--password-file",
                                                   .value = "FILE",
                                                   .help = "read the password from the first line of FILE",
                                                   .completion = Completion::Files};

inline constexpr std::size_t kAnyNumber = std::numeric_limits<std::size_t>::max();

// The words after the options, in order; the last may repeat.
struct OperandDeclaration {
    std::string_view name;  // "PATH"
    std::string_view help;  // what the shell shows: "file or folder"
    Completion completion = Completion::Files;
    std::size_t most = 1;  // kAnyNumber for PATH...
};

struct CommandDeclaration {
    std::string_view name;
    std::string_view summary;  // one line for `glint --help`
    std::string_view usage;  // the synopsis lines after "Usage: ", without the first "glint "
    std::string_view about;  // what the command does, in prose
    std::vector<OptionDeclaration> options = {};
    std::vector<OperandDeclaration> operands = {};
    bool reports_json = false;  // takes --json

    const OptionDeclaration* option(std::string_view name_or_short) const;
    std::size_t most_operands() const;
};

// The arguments as the declaration reads them.
class Arguments {
public:
    explicit Arguments(const CommandDeclaration& declaration) : declaration_(&declaration) {}

    bool has(std::string_view option) const;
    // The value given last, or nothing.
    std::optional<std::string> value(std::string_view option) const;
    // Every value, in the order given.
    std::vector<std::string> values(std::string_view option) const;
    const std::vector<std::string>& operands() const { return operands_; }

    void add_option(std::string_view option, std::string value) { given_.emplace_back(option, std::move(value)); }
    void add_operand(std::string operand) { operands_.push_back(std::move(operand)); }

private:
    // Aborts on a name the command did not declare: a mistake in the code.
    const OptionDeclaration& declared(std::string_view option) const;

    const CommandDeclaration* declaration_;
    std::vector<std::pair<std::string_view, std::string>> given_;  // by long name
    std::vector<std::string> operands_;
};

// Reads `args` (after the command's name, with "--name=value" already split)
// as `declaration` declares them. The error is the line a usage error shows,
// starting with the command's name.
std::expected<Arguments, std::string> parse_arguments(const CommandDeclaration& declaration,
                                                      std::span<const std::string> args);

// True when the arguments ask for help (kHelpOption) before a "--", other
// than as the value of one of the command's options.
bool wants_help(const CommandDeclaration& declaration, std::span<const std::string> args);

// The command's --help: the usage lines, the prose and a table of its options.
std::string help_text(const CommandDeclaration& declaration);

// "a, b, c or d".
std::string spoken_list(std::span<const std::string_view> words);

}  // namespace glint::cli
