// Peak memory of the window's Wi-Fi path as the payload grows. For each size,
// two processes run the window's state with its real jobs and Wi-Fi workers
// over loopback: the sender prepares one file of that size (the pack is
// built into a spool file), serves it and records the sent item; the
// receiver takes the ticket, fetches, reads the manifest and records the
// received item (unpacked into its recent store). Each prints its peak
// resident memory (getrusage) and time; memory should not follow the size.
//
//   bench_wifi_window_memory [MiB ...]     (default: 64 1024)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "glint/wifi/tcp.hpp"
#include "state/app_state.hpp"
#include "support/fake_environment.hpp"

using namespace glint;
using namespace glint::desktop;
using Clock = std::chrono::steady_clock;

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kMib = 1 << 20;

// A file of `size` bytes that do not compress, written a piece at a time.
void write_noise(const fs::path& path, std::uint64_t size) {
    std::ofstream out(path, std::ios::binary);
    std::vector<std::uint64_t> piece(kMib / 8);
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    for (std::uint64_t done = 0; done < size; done += kMib) {
        for (std::uint64_t& word : piece) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            word = state;
        }
        out.write(reinterpret_cast<const char*>(piece.data()), static_cast<std::streamsize>(kMib));
    }
}

// The window's state over `config` with its real jobs; Wi-Fi on loopback, no discovery.
std::unique_ptr<AppState> window(const fs::path& config) {
    SystemServices services;
    services.environment = app::testing::fake_environment({{"GLINTPOST_CONFIG_DIR", config.string()}});
    Jobs jobs = standard_jobs(config);
    const wifi::SocketAddress loopback{wifi::IpAddress::v4(127, 0, 0, 1), 0};
    jobs.wifi.ticket_address = [loopback] { return Result<wifi::SocketAddress>(loopback); };
    jobs.wifi.listen = [loopback] { return wifi::listen_on(loopback); };
    jobs.wifi.start_discovery = nullptr;
    return std::make_unique<AppState>(std::move(services), std::move(jobs), std::vector<fs::path>{});
}

// Frames until `done` holds or two minutes have passed.
bool run_until(AppState& state, const std::function<bool()>& done) {
    const auto end = Clock::now() + std::chrono::seconds(120);
    while (Clock::now() < end) {
        state.begin_frame({});
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

double peak_mb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) * 1024.0 / 1e6;
}

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The sender: prepares `file`, writes the ticket into `ticket_out`, serves, records.
int send_side(const fs::path& config, const fs::path& file, int ticket_out) {
    const auto start = Clock::now();
    auto state = window(config);
    state->send().start_prepare_paths({file}, false);
    if (!run_until(*state, [&] { return state->screen() == Screen::Ready; })) {
        std::fprintf(stderr, "send: not prepared: %s\n", state->status().text.c_str());
        return 1;
    }
    const double prepared = seconds_since(start);
    const bool in_file = state->send().prepared()->in_file();
    state->start_wifi_send();
    const std::string ticket = state->wifi().ticket_text() + "\n";
    if (ticket.size() < 2 || ::write(ticket_out, ticket.data(), ticket.size()) != static_cast<ssize_t>(ticket.size())) {
        std::fprintf(stderr, "send: no ticket: %s\n", state->status().text.c_str());
        return 1;
    }
    ::close(ticket_out);
    if (!run_until(*state, [&] {
            return state->screen() == Screen::Home && !state->recent().busy() && state->recent().items().size() == 1;
        })) {
        std::fprintf(stderr, "send: %s\n", state->status().text.c_str());
        return 1;
    }
    std::printf("  send:    peak RSS %7.1f MB  (prepared %s in %.1f s, sent and recorded in %.1f s)\n", peak_mb(),
                in_file ? "into a file" : "in memory", prepared, seconds_since(start));
    return 0;
}

// The receiver: reads the ticket from `ticket_in`, fetches, records.
int receive_side(const fs::path& config, int ticket_in) {
    std::string ticket;
    char c = 0;
    while (::read(ticket_in, &c, 1) == 1 && c != '\n') ticket += c;
    ::close(ticket_in);
    const auto start = Clock::now();
    auto state = window(config);
    state->receive().start();
    state->wifi().on_ticket_scanned(ticket);
    state->wifi().start_receive();
    if (!run_until(*state, [&] { return state->recent().items().size() == 1 && !state->recent().busy(); })) {
        std::fprintf(stderr, "receive: %s\n", state->status().text.c_str());
        return 1;
    }
    const RecentItem& item = state->recent().items().front();
    std::printf("  receive: peak RSS %7.1f MB  (fetched and kept %llu MiB in %.1f s)\n", peak_mb(),
                static_cast<unsigned long long>(item.kept_bytes / kMib), seconds_since(start));
    return 0;
}

int run_child(const std::function<int()>& work) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::fflush(stdout);
        const int code = work();
        std::fflush(stdout);
        std::_Exit(code);
    }
    return pid;
}

bool wait_for(pid_t pid) {
    int status = 0;
    return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::uint64_t> sizes_mib;
    for (int i = 1; i < argc; ++i) sizes_mib.push_back(std::strtoull(argv[i], nullptr, 10));
    if (sizes_mib.empty()) sizes_mib = {64, 1024};

    const fs::path root = fs::temp_directory_path() / ("glint-bench-wifi-" + std::to_string(::getpid()));
    bool ok = true;
    for (const std::uint64_t mib : sizes_mib) {
        fs::remove_all(root);
        fs::create_directories(root / "send");
        fs::create_directories(root / "receive");
        const fs::path file = root / "film.bin";
        write_noise(file, mib * kMib);
        std::printf("%llu MiB file over loopback:\n", static_cast<unsigned long long>(mib));
        std::fflush(stdout);
        int pipe_fds[2];
        if (::pipe(pipe_fds) != 0) return 1;
        const pid_t sender = run_child([&] {
            ::close(pipe_fds[0]);
            return send_side(root / "send", file, pipe_fds[1]);
        });
        const pid_t receiver = run_child([&] {
            ::close(pipe_fds[1]);
            return receive_side(root / "receive", pipe_fds[0]);
        });
        ::close(pipe_fds[0]);
        ::close(pipe_fds[1]);
        ok = wait_for(receiver) && ok;
        ok = wait_for(sender) && ok;
        std::fflush(stdout);
    }
    fs::remove_all(root);
    return ok ? 0 : 1;
}
