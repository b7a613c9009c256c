/*
 * Entry point of the command-line tool. It splits attached option values, strips the shared
 * --quiet and --json options, then acts on the first remaining word: usage, version, help for one
 * command, or a registered command. The command is looked up before the shared options are taken,
 * so that its declaration can tell an option's value apart from a shared flag. run_command deals
 * with a help request and with --json support before it parses the command's own arguments.
 */
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "command.hpp"
#include "glint/app/product.hpp"
#include "output_mode.hpp"

namespace glint::cli {
namespace {

// Commands are listed in the order sorted_commands gives, each name padded to ten columns. The
// --json paragraph names its commands through json_command_names, so it follows the declarations.
void print_usage(std::FILE* to) {
    fmt::print(to,
               "Usage: glint COMMAND [ARGS...]\n"
               "       glint help COMMAND | --help | --version\n\n"
               "Moves files, folders and texts between devices without the internet.\n\n"
               "Commands:\n");
    for (const Command* c : sorted_commands())
        fmt::print(to, "  {:<10} {}\n", c->declaration->name, c->declaration->summary);
    fmt::print(to,
               "\nRun `glint help COMMAND` for a command's options. Options take their value\n"
               "as the next argument or after '=' (-o=OUT, --profile=max); -o is also\n"
               "--output; '-' stands for standard input or output where a file is expected.\n\n"
               "Every command takes --quiet (-q): only results, warnings and errors.\n"
               "{} take --json: one JSON object per\n"
               "result on standard output, one line each.\n\n"
               "Exit status: 0 done, 1 failed, 2 wrong usage.\n",
               json_command_names());
}

int run_command(const Command& command, std::span<const std::string> args) {
    const CommandDeclaration& declaration = *command.declaration;
    // Help is answered before --json is checked and before the arguments are parsed, so `glint CMD
    // --help` works even when the other arguments would not parse.
    if (wants_help(declaration, args)) {
        fmt::print("{}", help_text(declaration));
        return kExitDone;
    }
    // --json was taken from the whole command line before this point, so a command that cannot
    // report JSON refuses it as wrong usage instead of silently ignoring it.
    if (output_mode().json && !declaration.reports_json) {
        return fail_usage(fmt::format("{}: --json is for {}", declaration.name, json_command_names()));
    }
    auto parsed = parse_arguments(declaration, args);
    if (!parsed) return fail_usage(parsed.error());
    return command.run(*parsed);
}

}  // namespace
}  // namespace glint::cli

int main(int argc, char** argv) {
    using namespace glint::cli;
    const std::vector<std::string> given(argv + 1, argv + argc);
    std::vector<std::string> args = split_attached_values(given);
    // The shared options before the command's name, then the command's own
    // arguments read with its declaration.
    const auto name = std::ranges::find_if(args, [](const std::string& a) {
        return a != kQuietOption.name && a != kQuietOption.short_name && a != kJsonOption.name;
    });
    // The command's name is the first argument that is not a shared option, so `glint -q send x`
    // finds `send`. With no such argument `named` stays null, and no option values are told apart.
    const Command* named = name == args.end() ? nullptr : find_command(*name);
    args = take_output_options(std::move(args), named != nullptr ? named->declaration : nullptr);
    if (args.empty()) {
        print_usage(stderr);
        return kExitUsage;
    }
    const std::string& first = args[0];
    // A bare `help` prints the general usage, while `help NAME` is handled below.
    if (first == "--help" || first == "-h" || (first == "help" && args.size() == 1)) {
        print_usage(stdout);
        return kExitDone;
    }
    if (first == "--version" || first == "-V") {
        fmt::print("glint {}\n", glint::app::kVersion);
        return kExitDone;
    }
    if (first == "help") {
        // args has at least two elements here, because the one-word `help` case returned above.
        const Command* command = find_command(args[1]);
        if (command == nullptr) return fail_usage(fmt::format("unknown command '{}' (see glint --help)", args[1]));
        fmt::print("{}", help_text(*command->declaration));
        return kExitDone;
    }
    // The command gets only the arguments after its own name.
    if (const Command* command = find_command(first)) return run_command(*command, std::span(args).subspan(1));
    return fail_usage(fmt::format("unknown command '{}' (see glint --help)", first));
}
