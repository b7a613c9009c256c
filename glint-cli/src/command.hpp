#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "command_line.hpp"

namespace glint::cli {

// A command's entry point, given its arguments as its declaration read
// them; returns the exit status. Failures print one line on standard error.
using CommandFunction = std::function<int(const Arguments&)>;

struct Command {
    const CommandDeclaration* declaration;
    CommandFunction run;
};

// The table of commands, filled by each command file's registration.
std::vector<Command>& command_table();

struct RegisterCommand {
    RegisterCommand(const CommandDeclaration& declaration, CommandFunction run) {
        command_table().push_back({&declaration, std::move(run)});
    }
};

// The commands by name.
std::vector<const Command*> sorted_commands();
const Command* find_command(std::string_view name);

// "decode, inspect, pack, receive and send": the commands that take --json.
std::string json_command_names();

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

}  // namespace glint::cli
