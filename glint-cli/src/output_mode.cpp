/*
 * Holds the process-wide output mode and the reporting helpers the commands share. Within this
 * file take_output_options is the only writer of the mode, so it must run before anything reads
 * output_mode, chatty or note. Failures, warnings and notes go to standard error through
 * terminal_safe_line, with colour decided per stream. JSON results go out one object per line.
 */
#include "output_mode.hpp"

#include <unistd.h>

#include <cstdlib>

#include <fmt/format.h>

#include "command.hpp"
#include "command_line.hpp"
#include "glint/app/terminal_text.hpp"

namespace glint::cli {
namespace {

// A function-local static exists from first use, whatever order static objects are initialised in.
OutputMode& mode() {
    static OutputMode m;
    return m;
}

}  // namespace

const OutputMode& output_mode() { return mode(); }

std::vector<std::string> take_output_options(std::vector<std::string> args, const CommandDeclaration* declaration) {
    std::vector<std::string> rest;
    rest.reserve(args.size());
    bool options_ended = false;
    bool is_value = false;
    for (std::string& a : args) {
        // After "--", and for the word just after an option that takes a value, words are kept
        // unchanged. Words the declaration does not know are also kept, and without a declaration
        // no value is passed over.
        if (options_ended || is_value) {
            is_value = false;
        } else if (a == kQuietOption.name || a == kQuietOption.short_name) {
            mode().quiet = true;
            continue;
        } else if (a == kJsonOption.name) {
            mode().json = true;
            continue;
        } else if (a == "--") {
            options_ended = true;
        } else if (const OptionDeclaration* option = declaration ? declaration->option(a) : nullptr) {
            is_value = option->takes_value();
        }
        rest.push_back(std::move(a));
    }
    return rest;
}

bool chatty() { return !mode().quiet && !mode().json; }

// isatty returns 1 only for a terminal, and any other result counts as not one.
bool is_terminal(std::FILE* stream) { return ::isatty(::fileno(stream)) == 1; }

bool colour_on(std::FILE* stream) {
    const char* no_colour = std::getenv("NO_COLOR");
    // An empty NO_COLOR counts as unset.
    if (no_colour != nullptr && *no_colour != '\0') return false;
    const char* term = std::getenv("TERM");
    if (term != nullptr && std::string_view(term) == "dumb") return false;
    return is_terminal(stream);
}

void print_json_line(const nlohmann::ordered_json& result, std::FILE* to) {
    fmt::print(to, "{}\n", result.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace));
    // Flushed after each line, so a program reading a pipe sees each result as it is made.
    std::fflush(to);
}

int report_failure(std::string_view message, int status, const nlohmann::ordered_json& details) {
    const bool colour = colour_on(stderr);
    // Messages can carry entry paths and names from a received pack.
    fmt::print(stderr, "{}glint:{} {}\n", colour ? "\x1b[1;31m" : "", colour ? "\x1b[0m" : "",
               app::terminal_safe_line(message));
    if (mode().json) {
        nlohmann::ordered_json result{{"result", status == kExitUsage ? "usage" : "failed"},
                                      {"error", std::string(message)}};
        // update overwrites keys that already exist, so a "result" or "error" key in details
        // replaces the one set above.
        if (details.is_object()) result.update(details);
        print_json_line(result);
    }
    return status;
}

void warn(std::string_view message) {
    const bool colour = colour_on(stderr);
    fmt::print(stderr, "glint: {}warning:{} {}\n", colour ? "\x1b[1;33m" : "", colour ? "\x1b[0m" : "",
               app::terminal_safe_line(message));
}

void note(std::string_view message) {
    if (mode().quiet) return;
    fmt::print(stderr, "glint: {}\n", app::terminal_safe_line(message));
}

}  // namespace glint::cli
