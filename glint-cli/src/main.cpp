#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "command.hpp"
#include "glint/app/product.hpp"
#include "glint/app/terminal_text.hpp"
#include "output_mode.hpp"

namespace glint::cli {

std::vector<Command>& command_table() {
    static std::vector<Command> table;
    return table;
}

bool wants_help(std::span<const std::string> args) {
    return std::ranges::any_of(args, [](const std::string& a) { return a == "--help" || a == "-h"; });
}

int fail_with(std::string_view message) { return report_failure(message, kExitFailed); }

int fail_usage(std::string_view message) { return report_failure(message, kExitUsage); }

std::vector<std::string> split_attached_values(std::span<const std::string> args) {
    std::vector<std::string> out;
    out.reserve(args.size() + 4);
    bool options_ended = false;
    for (const std::string& a : args) {
        if (options_ended) {
            out.push_back(a);
            continue;
        }
        if (a == "--") options_ended = true;
        const auto equals = a.find('=');
        const bool long_option = a.starts_with("--") && a.size() > 2 && equals != std::string::npos && equals > 2;
        const bool short_option = a.size() > 2 && a[0] == '-' && a[1] != '-' && equals == 2;
        if (long_option || short_option) {
            out.push_back(a.substr(0, equals));
            out.push_back(a.substr(equals + 1));
        } else {
            out.push_back(a);
        }
    }
    return out;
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

void print_usage(std::FILE* to) {
    auto commands = command_table();
    std::ranges::sort(commands, {}, &Command::name);
    fmt::print(to,
               "Usage: glint COMMAND [ARGS...]\n"
               "       glint help COMMAND | --help | --version\n\n"
               "Moves files, folders and texts between devices without the internet.\n\n"
               "Commands:\n");
    for (const Command& c : commands) fmt::print(to, "  {:<10} {}\n", c.name, c.summary);
    fmt::print(to,
               "\nRun `glint help COMMAND` for a command's options. Options take their value\n"
               "as the next argument or after '=' (-o=OUT, --profile=max); -o is also\n"
               "--output; '-' stands for standard input or output where a file is expected.\n\n"
               "Every command takes --quiet (-q): only results, warnings and errors.\n"
               "pack, inspect, send, receive and decode take --json: one JSON object per\n"
               "result on standard output, one line each.\n\n"
               "Exit status: 0 done, 1 failed, 2 wrong usage.\n");
}

const Command* find_command(std::string_view name) {
    for (const Command& c : command_table()) {
        if (c.name == name) return &c;
    }
    return nullptr;
}

}  // namespace
}  // namespace glint::cli

int main(int argc, char** argv) {
    using namespace glint::cli;
    const std::vector<std::string> given(argv + 1, argv + argc);
    const std::vector<std::string> args = take_output_options(split_attached_values(given));
    if (args.empty()) {
        print_usage(stderr);
        return kExitUsage;
    }
    const std::string& first = args[0];
    if (first == "--help" || first == "-h" || (first == "help" && args.size() == 1)) {
        print_usage(stdout);
        return kExitDone;
    }
    if (first == "--version" || first == "-V") {
        fmt::print("glint {}\n", glint::app::kVersion);
        return kExitDone;
    }
    if (first == "help") {
        const Command* command = find_command(args[1]);
        if (command == nullptr) return fail_usage(fmt::format("unknown command '{}' (see glint --help)", args[1]));
        const std::string help_flag = "--help";
        return command->run(std::span(&help_flag, 1));
    }
    if (const Command* command = find_command(first)) {
        if (output_mode().json && !reports_json(first)) {
            return fail_usage(fmt::format("{}: --json is for pack, inspect, send, receive and decode", first));
        }
        return command->run(std::span(args).subspan(1));
    }
    return fail_usage(fmt::format("unknown command '{}' (see glint --help)", first));
}
