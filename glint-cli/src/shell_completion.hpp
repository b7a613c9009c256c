#pragma once

#include <span>
#include <string>

#include "command_line.hpp"

namespace glint::cli {

// The completion scripts for `glint`, written from the commands'
// declarations: every command, its options, and what their values and the
// operands are (files, folders, a list of words).
std::string bash_completion(std::span<const CommandDeclaration* const> commands);
std::string zsh_completion(std::span<const CommandDeclaration* const> commands);

// The manual page's section on each command's options, in roff.
std::string manual_options(std::span<const CommandDeclaration* const> commands);

// Why the declarations cannot be used, or empty: two options or commands
// of one name, an exclusion of an undeclared option, a list of words that
// is empty or not offered.
std::string declaration_problems(std::span<const CommandDeclaration* const> commands);

}  // namespace glint::cli
