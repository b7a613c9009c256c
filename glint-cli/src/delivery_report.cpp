#include "delivery_report.hpp"

#include <unistd.h>

#include <cstdio>

#include <fmt/format.h>

#include "glint/app/terminal_text.hpp"

#include "byte_files.hpp"
#include "command.hpp"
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
    if (::isatty(::fileno(stdout)) == 1) {
        fmt::print("{}\n", app::terminal_safe(text));
    } else {
        std::fwrite(text.data(), 1, text.size(), stdout);
    }
}

}  // namespace

int report_delivery(const app::DeliveryResult& delivered) {
    if (!delivered) return fail_with(failure_text(delivered.error()));
    const app::Delivery& d = *delivered;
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
