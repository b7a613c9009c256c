#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace glint::cli {

// A command's entry point: arguments after the command name; returns the
// exit status. Failures print one line on standard error.
using CommandFunction = std::function<int(std::span<const std::string>)>;

struct Command {
    std::string name;
    std::string summary;  // one line for `glint --help`
    CommandFunction run;
};

// The table of commands, filled by each command file's registration.
std::vector<Command>& command_table();

struct RegisterCommand {
    RegisterCommand(std::string name, std::string summary, CommandFunction run) {
        command_table().push_back({std::move(name), std::move(summary), std::move(run)});
    }
};

// True when the arguments ask for help (`--help` or `-h`).
bool wants_help(std::span<const std::string> args);

// The exit statuses of every command.
inline constexpr int kExitDone = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// Prints "glint: <message>" on standard error and returns kExitFailed.
int fail_with(std::string_view message);
// The same for arguments the command cannot use; returns kExitUsage.
int fail_usage(std::string_view message);

// The arguments with "--name=value" and "-o=value" split into two, up to a "--".
std::vector<std::string> split_attached_values(std::span<const std::string> args);

// The arguments of a command that turns one file into another:
// `INPUT -o OUT` (or `--output OUT`), in any order.
struct InputAndOutput {
    std::string input;
    std::string output;
};

// Reads them, or sets `problem` (naming the command and, for a missing
// input, `input_name`) and gives nothing.
std::optional<InputAndOutput> input_and_output(std::span<const std::string> args, std::string_view command,
                                               std::string_view input_name, std::string& problem);

}  // namespace glint::cli
