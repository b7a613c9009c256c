#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace glint {

// One entry of a choice's table of stored words: the value and the word a
// settings file or the command line keeps for it.
template <typename Choice>
struct ChoiceWord {
    Choice choice;
    std::string_view word;
};

// The word `words` gives `choice`; the first entry's word for a value the
// table lacks.
template <typename Choice, std::size_t N>
constexpr std::string_view word_of(const std::array<ChoiceWord<Choice>, N>& words, Choice choice) {
    for (const auto& entry : words) {
        if (entry.choice == choice) return entry.word;
    }
    return words.front().word;
}

// The value a word names in `words`, or `otherwise` for a word it lacks.
template <typename Choice, std::size_t N>
constexpr Choice choice_of(const std::array<ChoiceWord<Choice>, N>& words, std::string_view word, Choice otherwise) {
    for (const auto& entry : words) {
        if (entry.word == word) return entry.choice;
    }
    return otherwise;
}

}  // namespace glint
