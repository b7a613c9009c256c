// The whole Wi-Fi receive as a user runs it: `glint send --wifi FILE` in one
// process, `glint receive --wifi TICKET -o FOLDER/` in another, on loopback,
// timed from the start of the receive command to its exit (so the handshake,
// waiting for the sender's hash, the transfer, the checks and the delivery
// all count), once started as soon as the ticket appears and once 2 s later.
// In the same rounds, a bare TCP copy of the same file into a new
// file in the same folder: one thread reads the file and writes 1 MiB pieces
// to a socket, another reads them and writes them to the file. Everything
// lives in FOLDER (default /dev/shm, so that the receive's spool, which sits
// beside its output, is in memory). Prints each round, the medians, their
// ratio and the load average before and after.
#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "glint/base/descriptor.hpp"
#include "glint/wifi/tcp.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using glint::Descriptor;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double megabytes_per_second(std::uint64_t bytes, double seconds) {
    return seconds > 0 ? static_cast<double>(bytes) / 1e6 / seconds : 0;
}

std::string load_average() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return fmt::format("{} {} {}", one, five, fifteen);
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Incompressible bytes, so that the send packs them stored, as it would a video or an archive.
bool write_random_file(const fs::path& path, std::uint64_t size) {
    Descriptor out(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!out.valid()) return false;
    std::vector<std::uint64_t> piece((1 << 20) / 8);
    std::uint64_t x = 0x9E3779B97F4A7C15ull;
    for (std::uint64_t done = 0; done < size;) {
        for (auto& word : piece) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            word = x;
        }
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(size - done, 1 << 20));
        if (::write(out.get(), piece.data(), want) != static_cast<ssize_t>(want)) return false;
        done += want;
    }
    return true;
}

bool same_contents(const fs::path& a, const fs::path& b) {
    Descriptor fa(::open(a.c_str(), O_RDONLY | O_CLOEXEC));
    Descriptor fb(::open(b.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat sa {
    }, sb{};
    if (!fa.valid() || !fb.valid() || ::fstat(fa.get(), &sa) != 0 || ::fstat(fb.get(), &sb) != 0) return false;
    if (sa.st_size != sb.st_size) return false;
    if (sa.st_size == 0) return true;
    const auto length = static_cast<std::size_t>(sa.st_size);
    void* ma = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fa.get(), 0);
    void* mb = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fb.get(), 0);
    const bool same = ma != MAP_FAILED && mb != MAP_FAILED && std::memcmp(ma, mb, length) == 0;
    if (ma != MAP_FAILED) ::munmap(ma, length);
    if (mb != MAP_FAILED) ::munmap(mb, length);
    return same;
}

// The peer: one TCP connection on loopback, the file read and written in 1 MiB pieces.
double plain_copy_seconds(const fs::path& input, const fs::path& output) {
    using namespace glint::wifi;
    auto listener = listen_on({IpAddress::v4(127, 0, 0, 1), 0});
    if (!listener) return -1;
    const auto address = local_address(*listener);
    if (!address) return -1;
    const auto start = Clock::now();
    std::thread sender([&] {
        auto stream = connect_to(*address, std::chrono::seconds(5));
        Descriptor in(::open(input.c_str(), O_RDONLY | O_CLOEXEC));
        if (!stream || !in.valid()) return;
        std::vector<std::uint8_t> piece(1 << 20);
        for (;;) {
            const ssize_t got = ::read(in.get(), piece.data(), piece.size());
            if (got <= 0) break;
            if (!write_all(*stream, glint::ByteView(piece.data(), static_cast<std::size_t>(got)))) break;
        }
    });
    std::atomic<bool> cancel{false};
    auto accepted = accept_connection(*listener, cancel);
    bool ok = accepted.has_value();
    if (ok) {
        Descriptor out(::open(output.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
        std::vector<std::uint8_t> piece(1 << 20);
        ok = out.valid();
        while (ok) {
            const ssize_t got = ::recv(accepted->stream.socket.get(), piece.data(), piece.size(), 0);
            if (got == 0) break;
            ok = got > 0 && ::write(out.get(), piece.data(), static_cast<std::size_t>(got)) == got;
        }
        ok = ok && out.close().has_value();
    }
    const double seconds = seconds_since(start);
    sender.join();
    return ok ? seconds : -1;
}

struct Spawned {
    pid_t pid = -1;
    Descriptor stdout_pipe;  // the child's standard output, when asked for
};

std::optional<Spawned> spawn(const std::vector<std::string>& args, bool capture_stdout, bool quiet_stderr = false) {
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int pipe_ends[2] = {-1, -1};
    if (capture_stdout) {
        if (::pipe2(pipe_ends, O_CLOEXEC) != 0) return std::nullopt;
        posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    // The send warns that loopback reaches no other device.
    if (quiet_stderr) posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    Spawned child;
    const int failed = ::posix_spawn(&child.pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (capture_stdout) {
        ::close(pipe_ends[1]);
        child.stdout_pipe = Descriptor(pipe_ends[0]);
    }
    if (failed != 0) return std::nullopt;
    return child;
}

int wait_for(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Reads the sender's output until its "ticket: " line.
std::optional<std::string> read_ticket(int fd) {
    std::string seen;
    char buffer[4096];
    for (;;) {
        const auto at = seen.find("ticket: ");
        if (at != std::string::npos) {
            const auto end = seen.find('\n', at);
            if (end != std::string::npos) return seen.substr(at + 8, end - at - 8);
        }
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0) return std::nullopt;
        seen.append(buffer, static_cast<std::size_t>(got));
    }
}

struct CommandTimes {
    double send_ready = -1;  // `glint send` started until it printed the ticket
    double receive = -1;  // `glint receive` started until it exited
};

// With `pause`, the receive starts that long after the ticket appeared, as
// when a person copies it; the send hashes its pack meanwhile.
CommandTimes commands_seconds(const std::string& glint, const fs::path& input, const fs::path& folder,
                              std::chrono::milliseconds pause) {
    CommandTimes times;
    const auto send_start = Clock::now();
    auto sender = spawn({glint, "send", "--wifi", input.string(), "--listen", "127.0.0.1", "--no-nearby", "--quiet"},
                        true, /*quiet_stderr=*/true);
    if (!sender) return times;
    const auto ticket = read_ticket(sender->stdout_pipe.get());
    if (!ticket) {
        wait_for(sender->pid);
        return times;
    }
    times.send_ready = seconds_since(send_start);
    std::this_thread::sleep_for(pause);
    const auto receive_start = Clock::now();
    auto receiver = spawn({glint, "receive", "--wifi", *ticket, "-o", (folder / "").string(), "--quiet"}, false);
    const int received = receiver ? wait_for(receiver->pid) : -1;
    times.receive = seconds_since(receive_start);
    const int sent = wait_for(sender->pid);
    if (received != 0 || sent != 0) {
        fmt::print("the commands failed: receive exit {}, send exit {}\n", received, sent);
        times.receive = -1;
    }
    return times;
}

}  // namespace

// bench_wifi_commands [MIB [ROUNDS [FOLDER]]]: the file's size (1024 MiB), the
// rounds (5) and where the files and the receive's spool live (/dev/shm).
int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const std::uint64_t size =
        (argc > 1 ? std::clamp<std::uint64_t>(std::strtoull(argv[1], nullptr, 10), 1, 16384) : 1024) << 20;
    const int rounds = argc > 2 ? std::clamp(std::atoi(argv[2]), 1, 20) : 5;
    const fs::path base = argc > 3 ? fs::path(argv[3]) : fs::path("/dev/shm");
    const std::string glint = GLINT_PROGRAM;

    std::string pattern = (base / "glint-wifi-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        fmt::print("cannot make a folder in {}\n", base.string());
        return 1;
    }
    const fs::path work = pattern;
    const fs::path input = work / "payload.bin";
    const fs::path received_folder = work / "received";
    const fs::path copied = work / "copied.bin";
    if (!write_random_file(input, size)) {
        fmt::print("cannot write {} bytes in {}\n", size, work.string());
        fs::remove_all(work);
        return 1;
    }
    fmt::print("file: {} bytes of random data in {}; load average before: {}\n", size, work.string(), load_average());

    std::vector<double> plain_rates, at_once_rates, paused_rates;
    bool all_good = true;
    const auto receive = [&](int round, std::chrono::milliseconds pause, std::vector<double>& rates) {
        std::error_code ignored;
        fs::remove_all(received_folder, ignored);
        const CommandTimes times = commands_seconds(glint, input, received_folder, pause);
        const bool delivered = times.receive > 0 && same_contents(input, received_folder / "payload.bin");
        if (times.receive > 0 && !delivered) fmt::print("round {}: the received file differs!\n", round);
        all_good = all_good && delivered;
        rates.push_back(delivered ? megabytes_per_second(size, times.receive) : 0);
        return times;
    };
    for (int round = 1; round <= rounds; ++round) {
        std::error_code ignored;
        const double plain = plain_copy_seconds(input, copied);
        all_good = all_good && plain > 0 && same_contents(input, copied);
        fs::remove(copied, ignored);
        plain_rates.push_back(megabytes_per_second(size, plain));
        const CommandTimes at_once = receive(round, std::chrono::milliseconds(0), at_once_rates);
        const CommandTimes paused = receive(round, std::chrono::milliseconds(2000), paused_rates);
        fmt::print(
            "round {}: plain TCP copy into a file {:6.3f} s {:5.0f} MB/s | glint receive --wifi started at once "
            "{:6.3f} s {:5.0f} MB/s, 2 s after the ticket {:6.3f} s {:5.0f} MB/s (send ready after {:.3f} s)\n",
            round, plain, plain_rates.back(), at_once.receive, at_once_rates.back(), paused.receive,
            paused_rates.back(), paused.send_ready);
    }
    std::error_code ignored;
    fs::remove_all(work, ignored);
    const auto range = [](const std::vector<double>& rates) {
        const auto [low, high] = std::minmax_element(rates.begin(), rates.end());
        return fmt::format("{:.0f} MB/s ({:.0f}-{:.0f})", median(rates), *low, *high);
    };
    fmt::print("median of {} rounds: plain TCP copy into a file {}\n", rounds, range(plain_rates));
    fmt::print("  glint receive --wifi started at once {}, ratio {:.2f}\n", range(at_once_rates),
               median(at_once_rates) / median(plain_rates));
    fmt::print("  glint receive --wifi 2 s after the ticket {}, ratio {:.2f}\n", range(paused_rates),
               median(paused_rates) / median(plain_rates));
    fmt::print("load average after: {}\n", load_average());
    return all_good ? 0 : 1;
}
