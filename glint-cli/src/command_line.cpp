/*
 * Parses a command's arguments, answers queries about them, and writes its help, all from one
 * CommandDeclaration. parse_arguments walks the words once. It matches option words through
 * CommandDeclaration::option, takes the following word as the value where the option declares one,
 * and fills an Arguments with options by long name and with operands up to most_operands; excluded
 * pairs are checked at the end. Arguments keeps a pointer to the declaration, so the declaration
 * must outlive it, and every query goes through declared first. wants_help scans the words on its
 * own and rejects nothing, and help_text lays out the usage lines and an option table aligned at
 * kHelpColumn.
 */
#include "command_line.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

namespace glint::cli {

// The short name is compared only when there is one, so an option without a short form is reached
// by its long name alone.
const OptionDeclaration* CommandDeclaration::option(std::string_view name_or_short) const {
    for (const OptionDeclaration& o : options) {
        if (o.name == name_or_short || (!o.short_name.empty() && o.short_name == name_or_short)) return &o;
    }
    return nullptr;
}

// Sums the operands' limits: PATH (1) then NAME (2) gives 3. One kAnyNumber makes the whole
// unbounded and returns early, so the sum never wraps.
std::size_t CommandDeclaration::most_operands() const {
    std::size_t most = 0;
    for (const OperandDeclaration& operand : operands) {
        if (operand.most == kAnyNumber) return kAnyNumber;
        most += operand.most;
    }
    return most;
}

// A short name is accepted too; callers then use the declaration's long name, which is the key
// add_option stored values under.
const OptionDeclaration& Arguments::declared(std::string_view option) const {
    const OptionDeclaration* declaration = declaration_->option(option);
    if (declaration == nullptr) {
        std::fprintf(stderr, "glint %.*s asks for the undeclared option %.*s\n",
                     static_cast<int>(declaration_->name.size()), declaration_->name.data(),
                     static_cast<int>(option.size()), option.data());
        std::abort();
    }
    return *declaration;
}

bool Arguments::has(std::string_view option) const {
    const std::string_view name = declared(option).name;
    return std::ranges::any_of(given_, [&](const auto& given) { return given.first == name; });
}

std::optional<std::string> Arguments::value(std::string_view option) const {
    const std::string_view name = declared(option).name;
    // Searched from the back so the last use wins: "-o a -o b" gives "b".
    const auto last =
        std::ranges::find(given_.rbegin(), given_.rend(), name, &std::pair<std::string_view, std::string>::first);
    if (last == given_.rend()) return std::nullopt;
    // A switch is stored with an empty value, so asking value() of a switch that was given yields
    // an empty string, not nothing.
    return last->second;
}

std::vector<std::string> Arguments::values(std::string_view option) const {
    const std::string_view name = declared(option).name;
    std::vector<std::string> out;
    // A switch gives one empty string per use.
    for (const auto& [given, value] : given_) {
        if (given == name) out.push_back(value);
    }
    return out;
}

std::string spoken_list(std::span<const std::string_view> words) {
    std::string out;
    for (std::size_t i = 0; i < words.size(); ++i) {
        // Only the separator before the last word is " or ": bash, zsh, fish becomes "bash, zsh or
        // fish"; one word stands alone and none gives "".
        if (i > 0) out += i + 1 == words.size() ? " or " : ", ";
        out += words[i];
    }
    return out;
}

namespace {

// Shared by unknown options and by operands beyond the declared count.
std::string unexpected_argument(const CommandDeclaration& declaration, std::string_view argument) {
    return fmt::format("{}: unexpected argument '{}' (see glint {} --help)", declaration.name, argument,
                       declaration.name);
}

// The option's value, or why it cannot be taken.
std::expected<std::string, std::string> option_value(const CommandDeclaration& declaration,
                                                     const OptionDeclaration& option, std::string_view written,
                                                     const std::string* following) {
    // Null when the option is the last word, with nothing after it to take.
    if (following == nullptr) {
        return std::unexpected(fmt::format("{}: {} needs {} (see glint {} --help)", declaration.name, written,
                                           option.value, declaration.name));
    }
    // Taken as it is, even when it starts with '-': "-o -" writes to standard output.
    std::string value = *following;
    // substr(2) drops the leading "--" of the long name, so the error names the value's kind
    // without dashes.
    if (!option.choices.empty() && std::ranges::find(option.choices, value) == option.choices.end()) {
        return std::unexpected(fmt::format("{}: unknown {} '{}' (choose {})", declaration.name, option.name.substr(2),
                                           value, spoken_list(option.choices)));
    }
    return value;
}

}  // namespace

std::expected<Arguments, std::string> parse_arguments(const CommandDeclaration& declaration,
                                                      std::span<const std::string> args) {
    Arguments parsed(declaration);
    const std::size_t most_operands = declaration.most_operands();
    bool options_ended = false;
    // `next` is advanced inside the loop: past the word, and past its value when the option takes
    // one.
    for (std::size_t next = 0; next < args.size();) {
        const std::string& a = args[next++];
        // A lone "-" has size 1 and falls through to the operand branch; after "--" every word is
        // an operand.
        const bool is_option = !options_ended && a.size() > 1 && a.starts_with("-");
        // options_ended is tested first, so only the first "--" ends the options; a later "--" is
        // kept as an operand.
        if (!options_ended && a == "--") {
            options_ended = true;
        } else if (is_option) {
            const OptionDeclaration* option = declaration.option(a);
            if (option == nullptr) return std::unexpected(unexpected_argument(declaration, a));
            std::string value;
            if (option->takes_value()) {
                auto taken = option_value(declaration, *option, a, next < args.size() ? &args[next] : nullptr);
                if (!taken) return std::unexpected(taken.error());
                value = std::move(*taken);
                // Skips the word just consumed as the value.
                ++next;
            }
            // Stored under the long name whichever form was written. Every use is kept, repeats or
            // not, and value() picks the last.
            parsed.add_option(option->name, std::move(value));
        } else if (parsed.operands().size() < most_operands) {
            parsed.add_operand(a);
        } else {
            return std::unexpected(unexpected_argument(declaration, a));
        }
    }
    // Checked after every word, so the order of the two options does not matter. An `excludes`
    // naming an undeclared option aborts in declared.
    for (const OptionDeclaration& option : declaration.options) {
        if (!option.excludes.empty() && parsed.has(option.name) && parsed.has(option.excludes)) {
            return std::unexpected(
                fmt::format("{}: {} and {} exclude each other", declaration.name, option.name, option.excludes));
        }
    }
    return parsed;
}

bool wants_help(const CommandDeclaration& declaration, std::span<const std::string> args) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Words after "--" are operands, so a later "--help" there is not a request.
        if (a == "--") return false;
        if (a == kHelpOption.name || a == kHelpOption.short_name) return true;
        // "-o --help" writes to a file named "--help".
        if (const OptionDeclaration* option = declaration.option(a); option != nullptr && option->takes_value()) ++i;
    }
    return false;
}

namespace {

// The options' column: "  -o, --output OUT", "      --exclude PATTERN".
constexpr std::size_t kHelpColumn = 24;

std::string option_label(const OptionDeclaration& option) {
    // Six spaces stand in for "  -o, " so long names line up whether or not there is a short form.
    std::string label = option.short_name.empty() ? "      " : fmt::format("  {}, ", option.short_name);
    label += option.name;
    if (option.takes_value()) label += fmt::format(" {}", option.value);
    return label;
}

}  // namespace

std::string help_text(const CommandDeclaration& declaration) {
    std::string out = "Usage: ";
    std::string_view usage = declaration.usage;
    // The first line follows "Usage: "; later ones are indented seven spaces to sit under it. A
    // trailing '\n' leaves usage empty and adds no blank line.
    for (bool first = true; !usage.empty(); first = false) {
        const auto end = usage.find('\n');
        const std::string_view line = usage.substr(0, end);
        // A line that starts with spaces continues the one before.
        const bool continues = line.starts_with(' ');
        out += fmt::format("{}{}{}\n", first ? "" : "       ", continues ? "" : "glint ", line);
        usage = end == std::string_view::npos ? std::string_view{} : usage.substr(end + 1);
    }
    out += fmt::format("\n{}", declaration.about);
    if (declaration.options.empty()) return out;
    out += "\nOptions:\n";
    for (const OptionDeclaration& option : declaration.options) {
        const std::string label = option_label(option);
        std::string_view help = option.help;
        // A label that would leave fewer than two spaces before the column gets a line of its own:
        // "      --password-file FILE" is 26 characters, so its help starts on the next line; "
        // -o, --output OUT" is 18 and is padded with 6 spaces.
        if (label.size() + 2 > kHelpColumn) {
            out += label + "\n" + std::string(kHelpColumn, ' ');
        } else {
            out += label + std::string(kHelpColumn - label.size(), ' ');
        }
        // Each further line of the help under the first.
        for (auto end = help.find('\n'); end != std::string_view::npos; end = help.find('\n')) {
            out += fmt::format("{}\n{}", help.substr(0, end), std::string(kHelpColumn, ' '));
            help = help.substr(end + 1);
        }
        out += fmt::format("{}\n", help);
    }
    return out;
}

}  // namespace glint::cli
