#pragma once

#include <string_view>

namespace glint {

// One entry of a choice's table of stored words: the value and the word a
// settings file or the command line keeps for it.
template <typename Choice>
struct ChoiceWord {
    Choice choice;
    std::string_view word;
};

}  // namespace glint
