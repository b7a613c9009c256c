#pragma once

#include <set>

#include "glint/base/bytes.hpp"
#include "glint/qr/find_codes.hpp"

namespace glint::qr {

// Where one code seems to be in a picture of a page, in its pixels.
struct CodeArea {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The areas of a picture that look like codes: blocks busy with fine
// contrast, joined into connected areas, of a code's squarish shape.
// Lines of text are too flat to pass; codes whose quiet zones blur into
// each other come as one larger area.
std::vector<CodeArea> code_areas(const GreyImage& image);

// Reads every code it can from a picture of a whole page or any picture
// larger than a camera frame: each code area is read on its own at its own
// scale, areas that hold several codes are cut into code-sized cells, and
// when that finds nothing both readers go over the whole picture. Not
// bound by the camera budget. Adds the payloads to `found`.
void search_page(const GreyImage& image, const FinderTools& tools, std::set<Bytes>& found);

}  // namespace glint::qr
