#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "failure.hpp"

namespace glint::cli {

// A password held in memory only, wiped when it goes out of scope.
class Password {
public:
    Password() = default;
    // Copies the text into a buffer of its own, kept off the small-string
    // storage so that moves never leave copies behind.
    explicit Password(std::string_view text);
    Password(Password&& other) noexcept;
    Password& operator=(Password&& other) noexcept;
    Password(const Password&) = delete;
    Password& operator=(const Password&) = delete;
    ~Password();

    std::string_view view() const { return text_; }

private:
    void wipe();
    std::string text_;
};

// The password from the first line of `file` when one is given, else from
// GLINTPOST_PASSWORD, else asked on the terminal without echo (twice when
// `confirm`, a new password, which must then have at least 6 characters).
// When none is available, the new one is too short or the two answers
// differ, the error says why.
std::expected<Password, Failure> read_password(bool confirm, const std::string& file = {});

}  // namespace glint::cli
