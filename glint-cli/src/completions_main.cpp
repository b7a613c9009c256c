// glint-completions bash|zsh FILE: writes glint's completion for that shell
// from the commands' declarations; refuses declarations it cannot use.
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "command.hpp"
#include "shell_completion.hpp"

int main(int argc, char** argv) {
    using namespace glint::cli;
    // Wrong usage exits with 2, matching kExitUsage.
    if (argc != 3) {
        fmt::print(stderr, "usage: glint-completions bash|zsh FILE\n");
        return 2;
    }
    std::vector<const CommandSpec*> specs;
    for (const Command* command : sorted_commands()) specs.push_back(command->spec);
    // The declarations are checked before the shell name, so an unusable declaration fails for
    // either shell.
    if (const std::string problems = declaration_problems(specs); !problems.empty()) {
        fmt::print(stderr, "glint-completions: the declarations cannot be used:\n{}", problems);
        return 1;
    }
    const std::string_view shell = argv[1];
    if (shell != "bash" && shell != "zsh") {
        fmt::print(stderr, "glint-completions: no completion for '{}'\n", shell);
        return 2;
    }
    // Binary, so the lines are written byte for byte; an existing file is emptied first.
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << (shell == "bash" ? bash_completion(specs) : zsh_completion(specs));
    out.close();
    // Closing first flushes the text, so a failure to write it shows in the stream's state.
    if (!out) {
        fmt::print(stderr, "glint-completions: could not write {}\n", argv[2]);
        return 1;
    }
    return 0;
}
