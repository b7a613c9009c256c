/*
 * Holds the table that each command's RegisterCommand fills, and builds on it lookups by name, the
 * list of commands taking --json, failure reporting with exit statuses and the splitting of
 * attached option values.
 */
#include "command.hpp"

#include <algorithm>

#include "output_mode.hpp"

namespace glint::cli {

std::vector<Command>& command_table() {
    // A function-local static, so registrations made during other files' static initialization
    // find it constructed, whatever their order.
    static std::vector<Command> table;
    return table;
}

std::vector<const Command*> sorted_commands() {
    std::vector<const Command*> commands;
    for (const Command& c : command_table()) commands.push_back(&c);
    std::ranges::sort(commands, {}, [](const Command* c) { return c->declaration->name; });
    return commands;
}

const Command* find_command(std::string_view name) {
    for (const Command& c : command_table()) {
        if (c.declaration->name == name) return &c;
    }
    return nullptr;
}

std::string json_command_names() {
    std::vector<std::string_view> names;
    for (const Command* c : sorted_commands()) {
        if (c->declaration->reports_json) names.push_back(c->declaration->name);
    }
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Joins the names as in prose: a, b, c gives 'a, b and c'; one name stands alone, and none
        // gives an empty string.
        if (i > 0) out += i + 1 == names.size() ? " and " : ", ";
        out += names[i];
    }
    return out;
}

int fail_with(const Failure& failure) { return report_failure(failure.message, failure.status); }

int fail_with(const CoreError& error) { return fail_with(failure_of(error)); }

int fail_usage(const Failure& failure) { return report_failure(failure.message, kExitUsage); }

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
        // '--out=x' splits after '--out', but '--=x' does not, since its '=' sits at index 2.
        // '-o=x' splits only because '=' is the third character. The '--' itself is kept, and
        // everything after it passes through untouched.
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

}  // namespace glint::cli
