#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace glint::cli {

// How the commands report, set once from the whole command line: the usual
// lines; only results and problems (--quiet); or one JSON object per result
// on standard output (--json).
struct OutputMode {
    bool quiet = false;
    bool json = false;
};

const OutputMode& output_mode();

struct CommandDeclaration;

// Takes --quiet (-q) and --json out of the arguments, up to a "--", and sets
// the mode from them. With the command's declaration, the value of an option
// that takes one is passed over as a value ("-o -q" writes to a file "-q").
std::vector<std::string> take_output_options(std::vector<std::string> args,
                                             const CommandDeclaration* declaration = nullptr);

// The usual lines are shown: neither --quiet nor --json.
bool chatty();

// True when `stream` is a terminal.
bool is_terminal(std::FILE* stream);

// Colour only on a terminal, never with NO_COLOR set or TERM=dumb.
bool colour_on(std::FILE* stream);

// One result as one line of JSON on `to` (standard output unless it carries
// the command's data). Texts that are not UTF-8 are shown with U+FFFD, and
// everything outside ASCII is escaped, so the line is safe on a terminal.
void print_json_line(const nlohmann::ordered_json& result, std::FILE* to = stdout);

// "glint: " and the message on standard error, the name in red on a
// terminal; with --json also {"result": "failed" (or "usage"), "error": ...}
// and `details` on standard output. Returns `status`.
int report_failure(std::string_view message, int status, const nlohmann::ordered_json& details = {});

// "glint: warning: ..." on standard error (kept with --quiet).
void warn(std::string_view message);

// "glint: ..." on standard error, left out with --quiet and --json.
void note(std::string_view message);

}  // namespace glint::cli
