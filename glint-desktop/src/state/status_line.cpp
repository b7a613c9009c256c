/*
 * Turns a core error into a notice kind and window wording, and gives each notice kind its box's
 * fill and outline colours.
 */
#include "state/status_line.hpp"

#include "glint/app/plain_words.hpp"
#include "state/text_format.hpp"

namespace glint::desktop {

StatusClass status_class(const CoreError& error) {
    // A cancelled operation is no failure, so it reads as Attention rather than Error.
    return error.category() == ErrorCategory::Cancelled ? StatusClass::Attention : StatusClass::Error;
}

std::string error_text(const CoreError& error) { return capitalize_first(app::plain_words(error)); }

StatusColours status_colours(StatusClass status) {
    switch (status) {
        case StatusClass::Error: return {{62, 24, 28}, {240, 113, 113, 115}};
        case StatusClass::Busy: return {{20, 32, 52}, {200, 245, 66, 115}};
        case StatusClass::Done: return {{18, 48, 34}, {94, 224, 160, 115}};
        case StatusClass::Attention: break;
    }
    // Attention, and any value outside the enum, gets this pair. Fills take Rgba's default alpha
    // of 255; each outline's fourth number is its alpha.
    return {{58, 42, 16}, {245, 185, 66, 115}};
}

}  // namespace glint::desktop
