#pragma once

#include <string>

#include "glint/base/core_error.hpp"

namespace glint::cli {

// An error of the core in the words a user of the command line reads: what
// went wrong and, where it helps, what to do next. The library's own
// subsystem words ("fast:", "io:", "hostile path") never reach the terminal.
std::string plain_words(const CoreError& error);

// The same for a Wi-Fi receive from `peer` ("192.168.1.20:51234"): a refused
// or broken connection says that the sender stopped.
std::string plain_words_from_sender(const CoreError& error, const std::string& peer);

}  // namespace glint::cli
