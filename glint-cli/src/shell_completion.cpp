/*
 * Writes the bash and zsh completion scripts and the manual's options section from the command
 * declarations, and checks those declarations. Each public function walks the commands in order.
 * It builds one fragment per command: a bash case arm, a zsh _arguments call or a roff .SS block.
 * It then splices the fragments into a fixed template with fmt::format, whose doubled braces come
 * out as single braces. Helpers escape text for each target's quoting. The help command and the
 * options every command takes are added by the templates; declaration_problems keeps their
 * spellings reserved.
 */
#include "shell_completion.hpp"

#include <algorithm>
#include <set>

#include <fmt/format.h>

namespace glint::cli {
namespace {

// An empty span gives an empty string; {"a", "b"} gives "a b".
std::string joined(std::span<const std::string_view> words, std::string_view between = " ") {
    std::string out;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0) out += between;
        out += words[i];
    }
    return out;
}

// The forms an option is written in: "--output -o".
std::vector<std::string_view> spellings(const OptionDeclaration& option) {
    // The long name comes first, then the short one if there is one.
    std::vector<std::string_view> out{option.name};
    if (!option.short_name.empty()) out.push_back(option.short_name);
    return out;
}

// What the operands are, as one kind for bash, which completes them alike.
Completion operand_completion(const CommandDeclaration& declaration) {
    // Files wins as soon as any operand wants files; Folders holds only when none does; otherwise
    // nothing is completed.
    Completion kind = Completion::Nothing;
    for (const OperandDeclaration& operand : declaration.operands) {
        if (operand.completion == Completion::Files) return Completion::Files;
        if (operand.completion == Completion::Folders) kind = Completion::Folders;
    }
    return kind;
}

// The files, folders and words lists are padded with a space on each side. The script's *" $prev
// "* test then matches whole option spellings only: " --output -o " matches "-o" but not "-".
std::string bash_command_case(const CommandDeclaration& declaration) {
    std::vector<std::string_view> options, files, folders, words;
    std::string choices;
    for (const OptionDeclaration& option : declaration.options) {
        const auto forms = spellings(option);
        options.insert(options.end(), forms.begin(), forms.end());
        // Options without a value are offered after '-' but never take part in completing a value.
        if (!option.takes_value()) continue;
        // Choice options fall into words here but are skipped by the next line, so words holds
        // only options whose value is any word, where the script then completes nothing.
        auto& list = option.completion == Completion::Files     ? files
                     : option.completion == Completion::Folders ? folders
                                                                : words;
        if (option.completion != Completion::Choices) list.insert(list.end(), forms.begin(), forms.end());
        for (std::string_view form : forms) {
            if (option.completion == Completion::Choices) {
                // Each spelling gets its own entry in the associative array, so both "-o" and
                // "--output" look up the same space-separated list.
                choices += fmt::format("            choices[{}]=\"{}\"\n", form, joined(option.choices));
            }
        }
    }
    // Only the long JSON spelling is offered, and only for commands that report JSON.
    if (declaration.reports_json) options.push_back(kJsonOption.name);
    const Completion operands = operand_completion(declaration);
    // An empty operands value matches neither arm of the script's final case, so no operand is
    // completed.
    const char* operand_kind = operands == Completion::Files     ? "files"
                               : operands == Completion::Folders ? "folders"
                                                                 : "";
    return fmt::format(
        "        {})\n"
        "            options=\"{}\"\n"
        "            files=\" {} \" folders=\" {} \" words=\" {} \" operands={}\n"
        "{}"
        "            ;;\n",
        declaration.name, joined(options), joined(files), joined(folders), joined(words), operand_kind, choices);
}

// "help" is not a declaration, so it is added by hand; sorting keeps the offered list
// alphabetical.
std::vector<std::string_view> command_names(std::span<const CommandDeclaration* const> commands) {
    std::vector<std::string_view> names{"help"};
    for (const CommandDeclaration* declaration : commands) names.push_back(declaration->name);
    std::ranges::sort(names);
    return names;
}

}  // namespace

// The command arms come before the template's catch-all "*) return", so an unknown command
// completes nothing. The last argument appends the quiet and help options to what every command
// offers after '-'.
std::string bash_completion(std::span<const CommandDeclaration* const> commands) {
    std::string cases;
    for (const CommandDeclaration* declaration : commands) cases += bash_command_case(*declaration);
    return fmt::format(
        R"(# bash completion for glint, written from its commands' declarations  -*- shell-script -*-

_glint_files() {{
    compopt -o filenames 2>/dev/null
    COMPREPLY=($(compgen "$1" -- "$cur"))
}}

_glint() {{
    local cur=${{COMP_WORDS[COMP_CWORD]}} prev=${{COMP_WORDS[COMP_CWORD - 1]}}
    local commands="{}"
    local IFS=$' \t\n'
    COMPREPLY=()

    if ((COMP_CWORD == 1)); then
        COMPREPLY=($(compgen -W "$commands --help --version" -- "$cur"))
        return
    fi
    local command=${{COMP_WORDS[1]}}
    if [[ $command == help ]]; then
        ((COMP_CWORD == 2)) && COMPREPLY=($(compgen -W "$commands" -- "$cur"))
        return
    fi

    # The command's options; those whose value is a file, a folder, any
    # word or one of a list; what its operands are.
    local options="" files="" folders="" words="" operands=""
    local -A choices=()
    case $command in
{}        *) return ;;
    esac

    # The value of the option before the cursor.
    if [[ -n ${{choices[$prev]+set}} ]]; then
        COMPREPLY=($(compgen -W "${{choices[$prev]}}" -- "$cur"))
        return
    fi
    [[ $files == *" $prev "* ]] && {{ _glint_files -f; return; }}
    [[ $folders == *" $prev "* ]] && {{ _glint_files -d; return; }}
    [[ $words == *" $prev "* ]] && return

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options {}" -- "$cur"))
        return
    fi
    case $operands in
        files) _glint_files -f ;;
        folders) _glint_files -d ;;
    esac
}}

complete -F _glint glint
)",
        joined(command_names(commands)), cases, fmt::format("{} {}", kQuietOption.name, kHelpOption.name));
}

namespace {

// Text inside a zsh single-quoted word.
std::string zsh_single_quoted(std::string_view text) {
    std::string out;
    // A quote closes the single-quoted word, adds a double-quoted quote and reopens it: "don't"
    // becomes don'"'"'t.
    for (char c : text) out += c == '\'' ? std::string("'\"'\"'") : std::string(1, c);
    return out;
}

// An option's description, inside [ ], where brackets close it.
std::string zsh_description(std::string_view text) {
    std::string out;
    for (char c : text) {
        // Inside the description's brackets, '[', ']' and '\' are backslash-escaped before the
        // whole is quoted for the word.
        if (c == '[' || c == ']' || c == '\\') out += '\\';
        out += c;
    }
    return zsh_single_quoted(out);
}

// A value's message, between colons.
std::string zsh_message(std::string_view text) {
    std::string out;
    for (char c : text) {
        // Colons separate the fields of an _arguments spec, so a colon in the message is escaped:
        // "a:b" becomes "a\:b".
        if (c == ':' || c == '\\') out += '\\';
        out += c;
    }
    return zsh_single_quoted(out);
}

// The first line of a help, which zsh shows beside the option.
std::string_view first_line(std::string_view text) {
    // With no newline, find returns npos and the whole text is kept; trailing ';' and ',' are
    // stripped, so "the file;" gives "the file".
    text = text.substr(0, text.find('\n'));
    while (text.ends_with(';') || text.ends_with(',')) text.remove_suffix(1);
    return text;
}

// Choices become "(a b c)", which _arguments reads as the words to offer. Nothing leaves the
// action empty: a value is expected but nothing is offered.
std::string zsh_action(Completion completion, std::span<const std::string_view> choices) {
    switch (completion) {
        case Completion::Files: return "_files";
        case Completion::Folders: return "_files -/";
        case Completion::Choices: return fmt::format("({})", joined(choices));
        case Completion::Nothing: return "";
    }
    // Reached only for a value outside the four enumerators.
    return "";
}

// The exclusion group holds both the options that exclude this one and the one it excludes. With a
// short name, both spellings go in the group and brace expansion declares them together, as in
// '(-o --output --force)'{-o,--output}'[help]:FILE:_files'. Without one, excluded.substr(1) drops
// the leading space, and '*' marks a repeatable option.
std::string zsh_option(const CommandDeclaration& declaration, const OptionDeclaration& option) {
    std::string excluded;
    for (const OptionDeclaration& other : declaration.options) {
        if (other.excludes == option.name) excluded += fmt::format(" {}", other.name);
    }
    if (!option.excludes.empty()) excluded += fmt::format(" {}", option.excludes);
    std::string out = "                ";
    if (!option.short_name.empty()) {
        out += fmt::format("'({} {}{})'{{{},{}}}'", option.short_name, option.name, excluded, option.short_name,
                           option.name);
    } else {
        out += fmt::format("'{}{}{}", excluded.empty() ? "" : fmt::format("({})", excluded.substr(1)),
                           option.repeats ? "*" : "", option.name);
    }
    out += fmt::format("[{}]", zsh_description(first_line(option.help)));
    if (option.takes_value()) {
        // The value's spec is ":message:action", appended inside the same quoted word.
        out += fmt::format(":{}:{}", zsh_message(option.value), zsh_action(option.completion, option.choices));
    }
    return out + "'";
}

std::string zsh_command_case(const CommandDeclaration& declaration) {
    std::vector<std::string> declarations;
    declarations.reserve(declaration.options.size() + declaration.operands.size());
    for (const OptionDeclaration& option : declaration.options) declarations.push_back(zsh_option(declaration, option));
    for (const OperandDeclaration& operand : declaration.operands) {
        // An operand with most == 1 is one positional spec; any other becomes "*:", which takes
        // every remaining word.
        declarations.push_back(fmt::format("                '{}:{}:{}'", operand.most == 1 ? "" : "*",
                                           zsh_message(operand.help), zsh_action(operand.completion, {})));
    }
    // $common and $json are arrays defined in the zsh template; each spec follows on its own line
    // after a backslash-newline.
    std::string out = fmt::format("        {})\n            _arguments $common{}", declaration.name,
                                  declaration.reports_json ? " $json" : "");
    for (const std::string& line : declarations) out += " \\\n" + line;
    return out + " ;;\n";
}

// The command of the options every command takes: none of its own to exclude.
const CommandDeclaration kNone{};

}  // namespace

// Each command is listed as 'name:summary' for _describe, so its summary is escaped like a
// message, where a colon would end the name. The common options are rendered against kNone, which
// excludes nothing. In the template, "shift words" and "(( CURRENT-- ))" make _arguments see the
// command's own words from position 1.
std::string zsh_completion(std::span<const CommandDeclaration* const> commands) {
    std::string described = "        'help:show the options of a command'\n";
    std::string cases;
    for (const CommandDeclaration* declaration : commands) {
        described += fmt::format("        '{}:{}'\n", declaration->name, zsh_message(declaration->summary));
        cases += zsh_command_case(*declaration);
    }
    return fmt::format(R"(#compdef glint
# zsh completion for glint, written from its commands' declarations

_glint() {{
    local -a commands common json
    commands=(
{}    )
    common=(
{}
{}
    )
    json=(
{}
    )

    if (( CURRENT == 2 )); then
        _describe -t commands 'glint command' commands
        _arguments '--help[list the commands]' '--version[print the version]'
        return
    fi
    local command=$words[2]
    shift words
    (( CURRENT-- ))
    case $command in
        help) _describe -t commands 'glint command' commands ;;
{}    esac
}}

_glint "$@"
)",
                       described, zsh_option(kNone, kQuietOption), zsh_option(kNone, kHelpOption),
                       zsh_option(kNone, kJsonOption), cases);
}

namespace {

// Text on a roff line: '-' is a hyphen, '\' starts an escape, and a line
// that starts with '.' or '\'' would be a request.
std::string roff_text(std::string_view text) {
    std::string out;
    for (char c : text) {
        // The backslash becomes \e, which roff prints as a backslash. A newline becomes a space so
        // multi-line help stays on one roff line, where a break could start a request.
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-') {
            out += "\\-";
        } else if (c == '\n') {
            out += ' ';
        } else {
            out += c;
        }
    }
    // The check runs after escaping, and \& is zero-width, so ".hidden" gives "\&.hidden", printed
    // as written.
    if (out.starts_with('.') || out.starts_with('\'')) out.insert(0, "\\&");
    return out;
}

}  // namespace

// Commands without options get no subsection. Each option is a .TP paragraph: the tag line holds
// the bold spellings and an italic value, with " ..." for repeatable ones, and the next line holds
// the help.
std::string manual_options(std::span<const CommandDeclaration* const> commands) {
    std::string out = ".SH COMMAND OPTIONS\n";
    for (const CommandDeclaration* declaration : commands) {
        if (declaration->options.empty()) continue;
        out += fmt::format(".SS {}\n", declaration->name);
        for (const OptionDeclaration& option : declaration->options) {
            out += ".TP\n";
            if (!option.short_name.empty()) out += fmt::format("\\fB{}\\fR, ", roff_text(option.short_name));
            out += fmt::format("\\fB{}\\fR", roff_text(option.name));
            if (option.takes_value()) out += fmt::format(" \\fI{}\\fR", roff_text(option.value));
            out += fmt::format("{}\n{}\n", option.repeats ? " ..." : "", roff_text(option.help));
        }
    }
    return out;
}

// Every problem is collected, one per line, instead of stopping at the first, and an empty result
// means none were found.
std::string declaration_problems(std::span<const CommandDeclaration* const> commands) {
    std::string problems;
    std::set<std::string_view> command_seen;
    for (const CommandDeclaration* declaration : commands) {
        if (!command_seen.insert(declaration->name).second)
            problems += fmt::format("two commands named {}\n", declaration->name);
        // The set is rebuilt for each command and starts with the spellings of the options every
        // command takes, plus "--", so no command may declare them again.
        std::set<std::string_view> seen{kHelpOption.name,        kHelpOption.short_name, kQuietOption.name,
                                        kQuietOption.short_name, kJsonOption.name,       "--"};
        for (const OptionDeclaration& option : declaration->options) {
            for (std::string_view form : spellings(option)) {
                if (!seen.insert(form).second)
                    problems += fmt::format("{}: {} declared twice\n", declaration->name, form);
            }
            // A name must begin with "--", and a short name must be exactly two characters, such
            // as "-o".
            if (!option.name.starts_with("--") || (!option.short_name.empty() && option.short_name.size() != 2)) {
                problems += fmt::format("{}: {} is not an option's name\n", declaration->name, option.name);
            }
            // The excluded option must be declared by the same command.
            if (!option.excludes.empty() && declaration->option(option.excludes) == nullptr) {
                problems +=
                    fmt::format("{}: {} excludes the undeclared {}\n", declaration->name, option.name, option.excludes);
            }
            // Choices completion and a non-empty choices list must go together, and choices on an
            // option that takes no value are also reported.
            if ((option.completion == Completion::Choices) != !option.choices.empty() ||
                (!option.choices.empty() && !option.takes_value())) {
                problems +=
                    fmt::format("{}: {} offers a list of words it does not have\n", declaration->name, option.name);
            }
            if (option.help.empty()) problems += fmt::format("{}: {} has no help\n", declaration->name, option.name);
        }
        // Every operand but the last must have most == 1; with three operands, indices 0 and 1 are
        // checked.
        for (std::size_t i = 0; i + 1 < declaration->operands.size(); ++i) {
            if (declaration->operands[i].most != 1)
                problems += fmt::format("{}: only the last operand repeats\n", declaration->name);
        }
    }
    return problems;
}

}  // namespace glint::cli
