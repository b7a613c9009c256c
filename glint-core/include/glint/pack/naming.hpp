#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "glint/base/core_error.hpp"
#include "glint/pack/pack.hpp"

namespace glint::pack {

// The path itself when nothing exists there; otherwise the first free
// "stem (n).ext" beside it for n = 2..999; an Io error when all are taken, so
// that nothing is ever written over a taken name.
Result<std::filesystem::path> unique_path(const std::filesystem::path& path);

// A title made safe as one file or folder name: reserved and control
// characters and bidirectional formatting characters become "_", trimmed, at
// most 60 characters, never empty, and never hidden (see visible_name).
std::string folder_name_from_title(std::string_view title);

// An entry's path as the receiving side writes it: made safe by
// safe_relative_path, then in each part the C0 and C1 controls and the
// bidirectional formatting characters replaced by "_", since they could drive
// a terminal or make a name show as another ("invoice\u202Efdp.exe" shows as
// "invoiceexe.pdf"). The pack keeps the name as it was sent.
Result<std::string> received_entry_path(std::string_view path);

// A received item's own name (a single file, a folder) as saved: one that
// starts with a dot would be hidden, so it gets a "_" in front.
std::string visible_name(std::string_view name);

// Whether the receiving side saves any of the manifest's entries, or the
// item itself, under another name than the one sent (received_entry_path,
// visible_name, the title's folder name), so that it can say so.
bool renamed_on_receipt(const Manifest& manifest);

}  // namespace glint::pack
