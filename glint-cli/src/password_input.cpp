#include "password_input.hpp"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <optional>

#include <sodium.h>

#include <cerrno>

#include <fmt/format.h>

#include "glint/lock/envelope.hpp"

namespace glint::cli {
namespace {

constexpr std::size_t kMaxPasswordBytes = 1024;

// The terminal whose echo is off while a password is typed, and its
// settings before, for the signal handler below: a signal handler can reach
// only globals. Set only around the prompt.
int g_prompt_tty = -1;
termios g_prompt_saved{};

constexpr std::array<int, 4> kPromptSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Ctrl-C (or a hang-up) at the prompt: the echo is turned back on before the
// signal ends the process as it would have, so that the shell's terminal is
// never left silent. Only async-signal-safe calls.
void restore_echo_and_reraise(int signal_number) {
    if (g_prompt_tty >= 0) {
        ::tcsetattr(g_prompt_tty, TCSANOW, &g_prompt_saved);
        [[maybe_unused]] auto w = ::write(g_prompt_tty, "\n", 1);
    }
    ::signal(signal_number, SIG_DFL);
    ::raise(signal_number);
}

// Installs restore_echo_and_reraise for the prompt's lifetime.
class PromptSignals {
public:
    PromptSignals(int tty, const termios& saved) {
        g_prompt_tty = tty;
        g_prompt_saved = saved;
        struct sigaction action {};
        action.sa_handler = restore_echo_and_reraise;
        ::sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < kPromptSignals.size(); ++i) ::sigaction(kPromptSignals[i], &action, &before_[i]);
    }
    ~PromptSignals() {
        for (std::size_t i = 0; i < kPromptSignals.size(); ++i) ::sigaction(kPromptSignals[i], &before_[i], nullptr);
        g_prompt_tty = -1;
    }
    PromptSignals(const PromptSignals&) = delete;
    PromptSignals& operator=(const PromptSignals&) = delete;

private:
    std::array<struct sigaction, kPromptSignals.size()> before_{};
};

// Reads one line from the terminal with echo off. The buffer is reserved up
// front so that no copy of the password is left behind by a reallocation.
std::optional<Password> ask_terminal(const char* prompt) {
    const int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    termios saved{};
    if (::tcgetattr(fd, &saved) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quiet.c_lflag |= ECHONL;
    [[maybe_unused]] auto w = ::write(fd, prompt, std::strlen(prompt));
    std::optional<PromptSignals> signals;
    signals.emplace(fd, saved);
    ::tcsetattr(fd, TCSAFLUSH, &quiet);
    std::string text;
    text.reserve(kMaxPasswordBytes);
    bool ended = false;
    char c = 0;
    while (::read(fd, &c, 1) == 1) {
        if (c == '\n') {
            ended = true;
            break;
        }
        if (text.size() < kMaxPasswordBytes) text.push_back(c);
    }
    c = 0;
    ::tcsetattr(fd, TCSAFLUSH, &saved);
    signals.reset();
    ::close(fd);
    Password password(text);
    sodium_memzero(text.data(), text.capacity());
    if (!ended) return std::nullopt;
    return password;
}

}  // namespace

Password::Password(std::string_view text) {
    text_.reserve(std::max<std::size_t>(text.size(), 64));
    text_.assign(text);
}

Password::Password(Password&& other) noexcept : text_(std::move(other.text_)) { other.wipe(); }

Password& Password::operator=(Password&& other) noexcept {
    if (this != &other) {
        wipe();
        text_ = std::move(other.text_);
        other.wipe();
    }
    return *this;
}

Password::~Password() { wipe(); }

void Password::wipe() {
    if (text_.capacity() > 0) sodium_memzero(text_.data(), text_.capacity());
    text_.clear();
}

// The first line of a password file ("-": standard input), without its
// line ending.
std::expected<Password, Failure> read_password_file(const std::string& path) {
    const bool standard_input = path == "-";
    const int fd = standard_input ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const CoreError error = CoreError::io_errno(errno);
        return std::unexpected(input_failure(fmt::format("{}: {}", path, error.detail()), error));
    }
    std::string text;
    text.reserve(kMaxPasswordBytes + 1);
    char c = 0;
    while (text.size() <= kMaxPasswordBytes && ::read(fd, &c, 1) == 1 && c != '\n') text.push_back(c);
    if (!standard_input) ::close(fd);
    c = 0;
    if (!text.empty() && text.back() == '\r') text.pop_back();
    const bool too_long = text.size() > kMaxPasswordBytes;
    Password password(text);
    sodium_memzero(text.data(), text.capacity());
    if (too_long)
        return std::unexpected(fmt::format("{}: the password is longer than {} bytes", path, kMaxPasswordBytes));
    return password;
}

bool long_enough(const Password& password) { return lock::password_long_enough(password.view()); }

std::string too_short_text() {
    return fmt::format("the password is too short: it needs at least {} characters", lock::kMinPasswordChars);
}

std::expected<Password, Failure> read_password(bool confirm, const std::string& file) {
    std::optional<Password> given;
    if (!file.empty()) {
        auto from_file = read_password_file(file);
        if (!from_file) return std::unexpected(from_file.error());
        given = std::move(*from_file);
    } else if (const char* env = std::getenv("GLINTPOST_PASSWORD")) {
        given = Password(std::string_view(env));
    }
    if (given) {
        if (confirm && !long_enough(*given)) return std::unexpected(too_short_text());
        return std::move(*given);
    }
    auto first = ask_terminal("Password: ");
    if (!first) {
        return std::unexpected("no password: set GLINTPOST_PASSWORD, give --password-file FILE or run from a terminal");
    }
    if (!confirm) return std::move(*first);
    // Said at once, not after typing it a second time.
    if (!long_enough(*first)) return std::unexpected(too_short_text());
    auto second = ask_terminal("Password again: ");
    if (!second || second->view() != first->view())
        return std::unexpected(Failure("the two passwords differ", kExitWrongSecret));
    return std::move(*first);
}

}  // namespace glint::cli
