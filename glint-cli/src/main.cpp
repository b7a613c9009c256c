#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "command.hpp"
#include "glint/app/terminal_text.hpp"

namespace glint::cli {

std::vector<Command>& command_table() {
    static std::vector<Command> table;
    return table;
}

bool wants_help(std::span<const std::string> args) {
    return std::ranges::any_of(args, [](const std::string& a) { return a == "--help" || a == "-h"; });
}

int fail_with(std::string_view message) {
    // Messages can carry entry paths and names from a received pack.
    fmt::print(stderr, "glint: {}\n", app::terminal_safe_line(message));
    return 1;
}

std::optional<InputAndOutput> input_and_output(std::span<const std::string> args, std::string_view command,
                                               std::string_view input_name, std::string& problem) {
    InputAndOutput paths;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if ((args[i] == "-o" || args[i] == "--output") && i + 1 < args.size()) {
            paths.output = args[++i];
        } else if (paths.input.empty() && !args[i].starts_with("-")) {
            paths.input = args[i];
        } else {
            problem = fmt::format("{}: unexpected argument '{}' (see glint {} --help)", command, args[i], command);
            return std::nullopt;
        }
    }
    if (paths.input.empty() || paths.output.empty()) {
        problem = fmt::format("{}: need {} and -o OUT (see glint {} --help)", command, input_name, command);
        return std::nullopt;
    }
    return paths;
}

namespace {

void print_usage() {
    auto commands = command_table();
    std::ranges::sort(commands, {}, &Command::name);
    fmt::print("Usage: glint COMMAND [ARGS...]\n\n"
               "Moves files, folders and texts between devices without the internet.\n\n"
               "Commands:\n");
    for (const Command& c : commands) fmt::print("  {:<10} {}\n", c.name, c.summary);
    fmt::print("\nRun `glint COMMAND --help` for a command's options.\n");
}

}  // namespace
}  // namespace glint::cli

int main(int argc, char** argv) {
    using namespace glint::cli;
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        print_usage();
        return args.empty() ? 2 : 0;
    }
    for (const Command& c : command_table()) {
        if (c.name == args[0]) return c.run(std::span(args).subspan(1));
    }
    return fail_with(fmt::format("unknown command '{}' (see glint --help)", args[0]));
}
