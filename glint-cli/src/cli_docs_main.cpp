// glint-cli-docs bash|zsh OUT, or glint-cli-docs man PAGE OUT: writes glint's
// shell completion, or fills the manual page's section on each command's
// options, from the commands' declarations. Refuses declarations it cannot
// use, so that a mistake in one fails the build.
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "command.hpp"
#include "shell_completion.hpp"

namespace {

// Where the manual page takes the generated section.
constexpr std::string_view kOptionsMarker = ".\\\" COMMAND OPTIONS: written here from the commands' declarations.\n";
// Both markers are matched whole, trailing newline included, and are replaced together with it.
// The exit marker is searched for only after the options section has been put in, so that search
// runs over the generated options text too.
constexpr std::string_view kExitMarker = ".\\\" EXIT STATUSES: written here from the program's list.\n";

// Builds one troff .TP paragraph for each entry of kExitStatuses, in the list's order, with the
// status in bold as the tag and its meaning as the body.
std::string manual_exit_statuses() {
    std::string text;
    for (const glint::cli::ExitStatusMeaning& entry : glint::cli::kExitStatuses)
        text += fmt::format(".TP\n.B {}\n{}\n", entry.status, entry.meaning);
    return text;
}

// The file is created or truncated. The stream state is checked only after close, so a failure
// while flushing counts as a failed write as well.
bool write_file(const char* path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) fmt::print(stderr, "glint-cli-docs: could not write {}\n", path);
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace glint::cli;
    // argv[0] is left out, so args[i] is argv[i + 1]; this is why the branches below pass argv[2]
    // and argv[3] as file names.
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    std::vector<const CommandDeclaration*> declarations;
    for (const Command* command : sorted_commands()) declarations.push_back(command->declaration);
    // The declarations are checked before the command line is even looked at, so a bad declaration
    // fails with status 1 ahead of any usage error.
    if (const std::string problems = declaration_problems(declarations); !problems.empty()) {
        fmt::print(stderr, "glint-cli-docs: the declarations cannot be used:\n{}", problems);
        return 1;
    }
    if (args.size() == 2 && (args[0] == "bash" || args[0] == "zsh")) {
        return write_file(argv[2], args[0] == "bash" ? bash_completion(declarations) : zsh_completion(declarations))
                   ? 0
                   : 1;
    }
    if (args.size() == 3 && args[0] == "man") {
        // A page that cannot be opened leaves in failed. The check below then reports it as having
        // no place for the options.
        std::ifstream in(argv[2], std::ios::binary);
        std::stringstream page;
        page << in.rdbuf();
        std::string text = page.str();
        const auto marker = text.find(kOptionsMarker);
        if (!in || marker == std::string::npos) {
            fmt::print(stderr, "glint-cli-docs: {} has no place for the command options\n", argv[2]);
            return 1;
        }
        // Only the first occurrence of each marker is replaced.
        text.replace(marker, kOptionsMarker.size(), manual_options(declarations));
        const auto exit_marker = text.find(kExitMarker);
        if (exit_marker == std::string::npos) {
            fmt::print(stderr, "glint-cli-docs: {} has no place for the exit statuses\n", argv[2]);
            return 1;
        }
        text.replace(exit_marker, kExitMarker.size(), manual_exit_statuses());
        return write_file(argv[3], text) ? 0 : 1;
    }
    fmt::print(stderr, "usage: glint-cli-docs bash|zsh OUT | glint-cli-docs man PAGE OUT\n");
    // Status 2 is kept for a command line that matches neither form.
    return 2;
}
