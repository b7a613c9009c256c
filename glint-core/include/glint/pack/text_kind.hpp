#pragma once

#include <string_view>

#include "glint/pack/pack.hpp"

namespace glint::pack {

// The kind a typed or pasted text is sent as: Links when every non-empty
// line is an http, https or mailto link; Markdown when it has a code fence,
// a leading "#" or a link in brackets; otherwise Text.
PayloadKind text_kind(std::string_view text);

}  // namespace glint::pack
