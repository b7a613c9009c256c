#pragma once

#include <cstdint>
#include <string>

namespace glint {

// "512 B", "1.5 KB", "3.0 MB", "1.25 GB": binary multiples with the familiar
// unit names, one decimal for KB and MB, two for GB. Every front end and the
// paper page write sizes this way.
std::string format_size(std::uint64_t bytes);

}  // namespace glint
