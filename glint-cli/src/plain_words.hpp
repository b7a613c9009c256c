#pragma once

#include "glint/app/plain_words.hpp"

namespace glint::cli {

// The command line shows errors in the words the window uses.
using app::plain_words;
using app::plain_words_from_sender;

}  // namespace glint::cli
