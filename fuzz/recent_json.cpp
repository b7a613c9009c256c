// Arbitrary bytes as recent.json: the list reader must refuse or read it,
// never crash; whatever it reads is written back and read again unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "glint/app/recent_store.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto items = glint::app::parse_recent(text);
    if (!items) return 0;
    const auto again = glint::app::parse_recent(glint::app::recent_to_json(*items));
    // Texts with invalid UTF-8 are written with replacement characters, so
    // only the shape must survive the round trip.
    if (!again || again->size() != items->size()) std::abort();
    for (std::size_t i = 0; i < items->size(); ++i) {
        if ((*again)[i].id != (*items)[i].id || (*again)[i].bytes != (*items)[i].bytes) std::abort();
    }
    return 0;
}
