#pragma once

#include <ostream>

#include "glint/base/core_error.hpp"

namespace glint {

// Shows errors by their text in test failures.
inline void PrintTo(const CoreError& error, std::ostream* out) { *out << error.message(); }

}  // namespace glint
