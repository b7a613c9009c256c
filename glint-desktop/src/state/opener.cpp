/*
 * Hands paths and web addresses to the system launcher and turns failures into status-line errors.
 * Each call builds its failure text first. With no launcher, that text shows at once. Otherwise
 * report_to_window counts a pending launch and gives the launcher a callback that sends a Launched
 * event through the job runner's sender. on() takes that event, lowers the count and shows the
 * text only when the launch failed. waiting() keeps the window polling for at most ten seconds
 * after the latest launch.
 */
#include "state/opener.hpp"

#include <system_error>

#include <fmt/format.h>

namespace glint::desktop {

namespace {

std::string folder_of(const std::filesystem::path& path) {
    const std::filesystem::path folder = path.parent_path();
    // A bare name has no parent part, so the path itself is named as the folder.
    return folder.empty() ? path.string() : folder.string();
}

}  // namespace

bool Opener::waiting() const {
    // Both parts must hold: once ten seconds pass since the latest launch, waiting is false even
    // with answers still outstanding.
    return waiting_ > 0 && std::chrono::steady_clock::now() - last_launch_ < std::chrono::seconds(10);
}

LaunchDone Opener::report_to_window(std::string failure_text) {
    ++waiting_;
    last_launch_ = std::chrono::steady_clock::now();
    // Captures a copy of the sender and the text, not the Opener.
    return [sender = jobs_.sender(), text = std::move(failure_text)](bool opened) {
        sender.send(Launched{opened, text});
    };
}

void Opener::open(const std::filesystem::path& path) {
    std::error_code error;
    // The error_code overload does not throw; on error it returns false, so the file wording is
    // used.
    std::string text = std::filesystem::is_directory(path, error)
                           ? fmt::format("No file manager could open the folder. It is {}.", path.string())
                           : fmt::format("Nothing here can open {}. It is in {}: open it from your file manager.",
                                         path.filename().string(), folder_of(path));
    if (!services_.launcher) return navigation_.set_status(Status::error(std::move(text)));
    services_.launcher->open_path(path, report_to_window(std::move(text)));
}

void Opener::show_in_folder(const std::filesystem::path& path) {
    std::string text =
        fmt::format("No file manager could show {}. It is in {}.", path.filename().string(), folder_of(path));
    if (!services_.launcher) return navigation_.set_status(Status::error(std::move(text)));
    services_.launcher->reveal_in_file_manager(path, report_to_window(std::move(text)));
}

void Opener::show_in_folder_quietly(const std::filesystem::path& path) {
    // The callback is empty, so no launch is counted and a failure sets no status.
    if (services_.launcher) services_.launcher->reveal_in_file_manager(path, {});
}

void Opener::open_web_page(const std::string& address) {
    std::string text =
        fmt::format("No web browser could open the page. Its address is {}: open it on another device.", address);
    if (!services_.launcher) return navigation_.set_status(Status::error(std::move(text)));
    services_.launcher->open_web_page(address, report_to_window(std::move(text)));
}

void Opener::on(Launched event) {
    // The guard keeps an extra event from wrapping the unsigned count below zero.
    if (waiting_ > 0) --waiting_;
    if (!event.opened) navigation_.set_status(Status::error(std::move(event.failure_text)));
}

}  // namespace glint::desktop
