/*
 * Runs external programs through posix_spawnp with no shell, either reaping them on a background
 * thread or collecting their standard output. start redirects the three standard descriptors and
 * spawns the program, and wait_for turns its wait status into an exit code. spawn_detached and
 * run_and_capture combine the two, and program_on_path searches PATH itself.
 */
#include "system/process.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "glint/base/thread.hpp"

extern char** environ;

namespace glint::desktop {

namespace {

// Starts the program with stdin from /dev/null and, when `output_fd` is given,
// stdout into it; stderr is discarded. Returns the process id or -1.
pid_t start(const std::vector<std::string>& argv, int output_fd) {
    if (argv.empty()) return -1;
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    // posix_spawnp takes non-const char pointers but leaves the strings as they are; the argv
    // strings outlive the call, and the list ends with nullptr.
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return -1;
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (output_fd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, output_fd, 1);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid = -1;
    // Like execvp, posix_spawnp searches PATH when args[0] has no slash.
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

int wait_for(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    // A process killed by a signal also gives -1, the same value as a failure to wait or to start.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

void spawn_detached(std::vector<std::string> argv, std::function<void(int)> on_exit) {
    auto run = [argv = std::move(argv), on_exit = std::move(on_exit)] {
        const pid_t pid = start(argv, -1);
        const int status = pid < 0 ? -1 : wait_for(pid);
        if (on_exit) on_exit(status);
    };
    spawn_named_thread("glint-process", std::move(run));
}

std::optional<ProcessOutput> run_and_capture(const std::vector<std::string>& argv, std::size_t max_output) {
    int fds[2];
    // O_CLOEXEC keeps both pipe ends out of the child except the stdout copy made by dup2. Closing
    // the write end here lets read see end-of-file once the child exits.
    if (::pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
    const pid_t pid = start(argv, fds[1]);
    ::close(fds[1]);
    if (pid < 0) {
        ::close(fds[0]);
        return std::nullopt;
    }
    std::string output;
    char buffer[4096];
    while (true) {
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        // Once max_output is reached, reading goes on but nothing is appended, so the child never
        // blocks on a full pipe: with max 10, 8 held and 4 read, 2 are kept.
        const auto room = max_output - std::min(max_output, output.size());
        output.append(buffer, std::min(room, static_cast<std::size_t>(n)));
    }
    ::close(fds[0]);
    return ProcessOutput{wait_for(pid), std::move(output)};
}

bool program_on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (!path) return false;
    std::string_view rest(path);
    while (true) {
        const auto end = rest.find(':');
        const std::string_view dir = rest.substr(0, end);
        // Empty PATH entries are skipped rather than taken as the current directory.
        if (!dir.empty()) {
            const std::filesystem::path candidate = std::filesystem::path(dir) / name;
            if (::access(candidate.c_str(), X_OK) == 0) return true;
        }
        if (end == std::string_view::npos) return false;
        rest.remove_prefix(end + 1);
    }
}

}  // namespace glint::desktop
