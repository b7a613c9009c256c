#include "delivery_report.hpp"

#include <cstdio>

#include <fmt/format.h>

#include "glint/app/terminal_text.hpp"

#include "byte_files.hpp"
#include "command.hpp"
#include "output_mode.hpp"
#include "shell_words.hpp"

namespace glint::cli {

namespace {

std::string failure_text(const app::DeliveryError& failure) {
    switch (failure.step) {
        case app::DeliveryError::Step::Open: return fmt::format("could not open: {}", failure.error.message());
        case app::DeliveryError::Step::Write: return file_error_text(failure.path, failure.error);
        case app::DeliveryError::Step::Unpack: return failure.error.message();
    }
    return failure.error.message();
}

void print_text(std::string_view text) {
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
        case app::Delivery::Kind::Files: return "files";
    }
    return "as-is";
}

// {"result": "received", "kind": ..., and what that kind has}
void print_json(const app::Delivery& d) {
    nlohmann::ordered_json out{{"result", "received"}, {"kind", kind_name(d.kind)}, {"bytes", d.byte_count}};
    if (d.kind == app::Delivery::Kind::Text) {
        out["text"] = std::string(as_text(d.text));
    } else {
        out["path"] = d.path.string();
    }
    if (d.kind == app::Delivery::Kind::Files) {
        out["title"] = d.title;
        out["files"] = d.file_count;
    }
    print_json_line(out);
}

}  // namespace

int report_delivery(const app::DeliveryResult& delivered) {
    if (!delivered) return fail_with(failure_text(delivered.error()));
    const app::Delivery& d = *delivered;
    if (output_mode().json) {
        print_json(d);
        return 0;
    }
    // Quiet: the text is the result itself; where files went is not.
    if (output_mode().quiet && d.kind != app::Delivery::Kind::Text) return 0;
    // The folder's name comes from the received title.
    const std::string path = app::terminal_safe_line(d.path.string());
    switch (d.kind) {
        case app::Delivery::Kind::AsIs: fmt::print("{}: {} bytes\n", path, d.byte_count); break;
        case app::Delivery::Kind::Protected:
            fmt::print("Protected with a password: saved as {}\nOpen it with: glint unlock {} -o PACK\n",
                       app::terminal_safe_line(path), app::terminal_safe_line(shell_quoted(path)));
            break;
        case app::Delivery::Kind::Text: print_text(as_text(d.text)); break;
        case app::Delivery::Kind::Files:
            fmt::print("Received {}: {} file{} in {}\n", app::terminal_safe_line(d.title), d.file_count,
                       d.file_count == 1 ? "" : "s", path);
            break;
    }
    return 0;
}

}  // namespace glint::cli
