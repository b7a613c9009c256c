/*
 * Turns the outcome of receiving a payload into what the user sees, and into the exit status. On
 * failure, report_delivery hands the message and status to report_failure and, outside JSON mode,
 * adds where the bytes were kept. On success it warns when the output was taken and then prints
 * one of three things: a JSON line, a bare path under --quiet, or one sentence per kind of
 * delivery. Paths are made relative by shown_path and made printable by terminal_safe_line before
 * they are shown. The mode comes from output_mode().
 */
#include "delivery_report.hpp"

#include <cstdio>

#include <fmt/format.h>

#include "glint/app/received_title.hpp"
#include "glint/app/terminal_text.hpp"

#include "byte_files.hpp"
#include "command.hpp"
#include "output_mode.hpp"
#include "plain_words.hpp"
#include "shell_words.hpp"

namespace glint::cli {

namespace {

// A path inside the current folder as relative to it, as the user would type it.
std::string shown_path(const std::filesystem::path& path) {
    // When the current folder cannot be read, the path is shown as given.
    std::error_code error;
    const std::filesystem::path here = std::filesystem::current_path(error);
    if (error || !path.is_absolute()) return path.string();
    const std::filesystem::path relative = path.lexically_relative(here);
    // With the current folder "/data", "/data/out/a.txt" shows as "out/a.txt"; "/tmp/a.txt"
    // becomes "../tmp/a.txt", which starts with "..", so it stays absolute.
    if (relative.empty() || *relative.begin() == "..") return path.string();
    return relative.string();
}

std::string failure_text(const app::DeliveryError& failure) {
    switch (failure.step) {
        case app::DeliveryError::Step::Open:
            return fmt::format("the received data could not be opened: {}", plain_words(failure.error));
        // The write step takes its wording from file_error_text.
        case app::DeliveryError::Step::Write: return file_error_text(failure.path, failure.error).message;
        case app::DeliveryError::Step::Unpack:
            return fmt::format("could not save {}: {}", failure.path.string(), plain_words(failure.error));
    }
    // Reached only for a step outside the enum's values.
    return plain_words(failure.error);
}

// Where a payload that could not be saved as asked was kept, and what to do with it.
void report_kept(const app::DeliveryError& failure) {
    if (!failure.kept) return;
    const std::string kept = app::terminal_safe_line(shown_path(*failure.kept));
    // Bytes that failed to open are kept raw; for the other steps the kept file is a pack, and the
    // suggested command quotes its path for the shell so it can be pasted as is.
    if (failure.step == app::DeliveryError::Step::Open) {
        fmt::print(stderr, "glint: the received bytes are kept, unopened, as {}\n", kept);
        return;
    }
    fmt::print(stderr, "glint: the received pack is kept as {}; unpack it with: glint unpack {} DIR\n", kept,
               app::terminal_safe_line(shell_quoted(shown_path(*failure.kept))));
}

void print_text(std::string_view text) {
    // On a terminal the text is made safe and ends with a newline; otherwise its bytes go out
    // unchanged, with no newline added.
    if (is_terminal(stdout)) {
        fmt::print("{}\n", app::terminal_safe(text));
    } else {
        std::fwrite(text.data(), 1, text.size(), stdout);
    }
}

const char* kind_name(app::Delivery::Kind kind) {
    switch (kind) {
        case app::Delivery::Kind::AsIs: return "as-is";
        case app::Delivery::Kind::Protected: return "protected";
        case app::Delivery::Kind::Text: return "text";
        case app::Delivery::Kind::File: return "file";
        case app::Delivery::Kind::Files: return "files";
    }
    return "as-is";
}

// {"result": "received", "kind": ..., and what that kind has}
void print_json(const app::Delivery& d) {
    // ordered_json keeps the keys in insertion order, so "result" always comes first.
    nlohmann::ordered_json out{{"result", "received"}, {"kind", kind_name(d.kind)}, {"bytes", d.byte_count}};
    // A text that was not saved to a path is put inline; every other delivery gives its path.
    if (d.kind == app::Delivery::Kind::Text && d.path.empty()) {
        out["text"] = std::string(as_text(d.text));
    } else {
        out["path"] = d.path.string();
    }
    if (d.kind == app::Delivery::Kind::File || d.kind == app::Delivery::Kind::Files) {
        out["title"] = d.title;
        out["files"] = d.file_count;
        if (d.renamed) out["renamed"] = true;
    }
    print_json_line(out);
}

}  // namespace

int report_output_refusal(const app::OutputRefusal& refusal) {
    const std::string path = app::terminal_safe_line(refusal.path.string());
    switch (refusal.reason) {
        // Only an existing output gets kExitOutputExists; NotAFolder fails with kExitFailed, and
        // CannotWrite maps the error, so a full disk gives kExitNoSpace.
        case app::OutputRefusal::Reason::Exists:
            return fail_with(
                Failure(fmt::format("{} already exists and is never replaced: name a new file or folder, or "
                                    "a folder to save into",
                                    path),
                        kExitOutputExists));
        case app::OutputRefusal::Reason::NotAFolder:
            return fail_with(fmt::format("{} is not a folder, so nothing can be saved under it", path));
        case app::OutputRefusal::Reason::CannotWrite:
            return fail_with(
                Failure(fmt::format("cannot save into the folder {}: {}", path, plain_words(refusal.error)),
                        exit_status_of(refusal.error)));
    }
    return kExitFailed;
}

int report_delivery(const app::DeliveryResult& delivered, const std::optional<std::filesystem::path>& asked) {
    if (!delivered) {
        const app::DeliveryError& failure = delivered.error();
        nlohmann::ordered_json details;
        // The kept path goes into the JSON details too, since report_kept prints only outside JSON
        // mode.
        if (failure.kept) details["kept"] = failure.kept->string();
        report_failure(failure_text(failure), exit_status_of(failure.error), details);
        if (!output_mode().json) report_kept(failure);
        return exit_status_of(failure.error);
    }
    const app::Delivery& d = *delivered;
    // A taken output is only a warning: the payload was saved under another name, and the command
    // still succeeds.
    if (d.output_taken) {
        warn(fmt::format("the output appeared while the payload was on its way: saved as {} instead",
                         app::terminal_safe_line(shown_path(d.path))));
    }
    if (output_mode().json) {
        print_json(d);
        return 0;
    }
    // A text with no path is printed itself rather than saved.
    const bool text_shown = d.kind == app::Delivery::Kind::Text && d.path.empty();
    // Quiet: the text is the result itself; where files went is said only
    // when it is not the output named (a free name the program chose).
    if (output_mode().quiet && !text_shown) {
        // Both sides are made absolute and normalised, so "./out" and "out" compare equal; links
        // are not resolved.
        const auto whole = [](const std::filesystem::path& path) {
            return std::filesystem::absolute(path).lexically_normal();
        };
        // When no output was named, the path is always printed.
        const bool as_named = asked && whole(*asked) == whole(d.path);
        if (!as_named) fmt::print("{}\n", app::terminal_safe_line(shown_path(d.path)));
        return 0;
    }
    // The folder's name comes from the received title.
    const std::string path = app::terminal_safe_line(shown_path(d.path));
    switch (d.kind) {
        case app::Delivery::Kind::AsIs: fmt::print("{}: {} bytes\n", path, d.byte_count); break;
        case app::Delivery::Kind::Protected:
            fmt::print("Protected with a password: saved as {}\nOpen it with: glint unlock {} -o PACK\n",
                       app::terminal_safe_line(path), app::terminal_safe_line(shell_quoted(path)));
            break;
        case app::Delivery::Kind::Text:
            if (text_shown) {
                print_text(as_text(d.text));
            } else {
                fmt::print("Received a text: saved as {}\n", path);
            }
            break;
        case app::Delivery::Kind::File:
            fmt::print("Received {}: saved as {}\n", app::terminal_safe_line(d.title), path);
            break;
        case app::Delivery::Kind::Files:
            // One file reads "1 file"; any other count gets the "s".
            fmt::print("Received {}: {} file{} in {}\n", app::terminal_safe_line(d.title), d.file_count,
                       d.file_count == 1 ? "" : "s", path);
            break;
    }
    // The note follows whichever kind was printed.
    if (d.renamed) fmt::print("{}\n", app::kRenamedOnReceiptNote);
    return 0;
}

}  // namespace glint::cli
