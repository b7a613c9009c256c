#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "command_line.hpp"
#include "failure.hpp"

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

// Prints "glint: <message>" on standard error and returns the failure's
// exit status.
int fail_with(const Failure& failure);
// The core's error in plain words, with the status of its kind.
int fail_with(const CoreError& error);
// The same for arguments the command cannot use; returns kExitUsage.
int fail_usage(const Failure& failure);

// The arguments with "--name=value" and "-o=value" split into two, up to a "--".
std::vector<std::string> split_attached_values(std::span<const std::string> args);

}  // namespace glint::cli
