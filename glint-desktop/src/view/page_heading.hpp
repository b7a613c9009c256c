#pragma once

#include <string_view>

namespace glint::desktop {

// 12 points, the page's title in bold, then the line under it if there is one.
void draw_page_heading(std::string_view title, std::string_view subtitle = {});

}  // namespace glint::desktop
