#include "password_input.hpp"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <sodium.h>

namespace glint::cli {
namespace {

constexpr std::size_t kMaxPasswordBytes = 1024;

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

std::optional<Password> read_password(bool confirm, std::string& problem) {
    if (const char* env = std::getenv("GLINTPOST_PASSWORD")) return Password(std::string_view(env));
    auto first = ask_terminal("Password: ");
    if (!first) {
        problem = "no password: set GLINTPOST_PASSWORD or run from a terminal";
        return std::nullopt;
    }
    if (!confirm) return first;
    auto second = ask_terminal("Password again: ");
    if (!second || second->view() != first->view()) {
        problem = "the two passwords differ";
        return std::nullopt;
    }
    return first;
}

}  // namespace glint::cli
