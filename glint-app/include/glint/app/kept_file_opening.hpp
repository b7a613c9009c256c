#pragma once

#include <filesystem>
#include <string>

#include "glint/base/bytes.hpp"

namespace glint::app {

// The type the shared MIME database gives a file of this name that begins
// with `head` ("image/jpeg", "application/x-shellscript"), as the desktop's
// opener would see it; "application/octet-stream" when it does not know.
std::string mime_type_of(const std::filesystem::path& name, ByteView head);

// Whether "Open" may hand a kept file to its default application: a regular
// file without an execute bit, not starting like a program, whose type is on
// a short list of documents, pictures, audio, video and plain text. Anything
// else (programs, scripts, desktop entries, web pages, archives, packages, a
// type the database does not know, a file that cannot be read) is revealed
// in its folder instead, never opened.
bool may_open_directly(const std::filesystem::path& file);

}  // namespace glint::app
