#pragma once

#include <string_view>

#include "glint/pack/pack.hpp"

namespace glint::pack {

// The kind a typed or pasted text is sent as: Links when every non-empty
// line is an http, https or mailto link; Markdown when it has a code fence,
// a leading "#" or a link in brackets; otherwise Text.
PayloadKind text_kind(std::string_view text);

// The name of a text's one entry, and of the file it is saved as:
// "message.md", "links.uri" or "message.txt".
std::string_view text_entry_name(PayloadKind kind);

}  // namespace glint::pack
