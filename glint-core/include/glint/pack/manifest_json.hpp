#pragma once

#include <string>
#include <string_view>

#include "glint/pack/pack.hpp"

namespace glint::pack {

// The manifest as compact JSON, keys in field order, `name` left out when absent.
Result<std::string> manifest_to_json(const Manifest& manifest);

// Parses exactly one manifest object. Unknown keys are ignored; a repeated
// key, a missing required key or trailing text is a `Json` error.
Result<Manifest> manifest_from_json(std::string_view json);

}  // namespace glint::pack
