// settings.json is a file anyone with the user's rights may have edited.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "glint/app/settings.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)glint::app::parse_settings(text);
    return 0;
}
