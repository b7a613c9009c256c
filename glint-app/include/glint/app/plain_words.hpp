#pragma once

#include <cstdint>
#include <string>

#include "glint/base/core_error.hpp"

namespace glint::app {

// An error of the core in the words a user reads, for both front ends: what
// went wrong and, where it helps, what to do next. The words are chosen from
// the error's kind and category, never from its detail text, and the
// library's own subsystem words ("fast:", "io:", "hostile path") never
// reach the user. The window upper-cases the first letter.
std::string plain_words(const CoreError& error);

// The same for a Wi-Fi receive from `peer` ("192.168.1.20:51234"): a sender
// that cannot be reached or went away is said to have stopped.
std::string plain_words_from_sender(const CoreError& error, const std::string& peer);

// Whole percent of `total` that `done` is, rounded down (100 for an empty total).
int percent_done(std::uint64_t done, std::uint64_t total);

}  // namespace glint::app
