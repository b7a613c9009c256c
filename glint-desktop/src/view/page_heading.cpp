/*
 * Draws a page heading with the shared widgets: the title at size 26 in the main text colour and a
 * non-empty subtitle wrapped at 15 in the weak colour.
 */
#include "view/page_heading.hpp"

#include "view/theme.hpp"
#include "view/widgets.hpp"

namespace glint::desktop {

void draw_page_heading(std::string_view title, std::string_view subtitle) {
    space(12);
    text(title, 26, palette::kText, Weight::Bold);
    if (!subtitle.empty()) wrapped_text(subtitle, 15, palette::kWeakText);
}

}  // namespace glint::desktop
