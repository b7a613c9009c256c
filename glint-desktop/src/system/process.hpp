#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace glint::desktop {

// Starts a program with exactly these arguments (no shell) and returns at once.
// A background thread reaps it and then calls `on_exit` with its exit status
// (-1 when it could not be started). Failures are otherwise ignored.
void spawn_detached(std::vector<std::string> argv, std::function<void(int)> on_exit = {});

struct ProcessOutput {
    int exit_status;
    std::string standard_output;
};

// Runs a program to its end and collects its standard output, up to
// `max_output` bytes (the rest is read and dropped). Nothing when it cannot start.
std::optional<ProcessOutput> run_and_capture(const std::vector<std::string>& argv, std::size_t max_output = 1 << 20);

// Whether an executable of this name is on PATH.
bool program_on_path(const std::string& name);

}  // namespace glint::desktop
