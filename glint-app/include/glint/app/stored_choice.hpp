#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace glint::app {

// A setting with a fixed list of values, kept in the file as words. `Words` is
// the one table of the choice's words: entries with `choice` and `word`. A
// word outside the table is kept as it was read, so that saving writes it back
// unchanged; it equals none of the listed values.
template <typename Choice, const auto& Words>
class StoredChoice {
public:
    // Implicit, so a listed value can be assigned and compared directly.
    constexpr StoredChoice(Choice choice) : choice_(choice) {}

    static StoredChoice from_word(std::string_view word) {
        for (const auto& entry : Words) {
            if (entry.word == word) return StoredChoice(entry.choice);
        }
        StoredChoice unlisted(Words.front().choice);
        unlisted.choice_.reset();
        unlisted.unlisted_word_ = word;
        return unlisted;
    }

    // The listed value; empty for a word outside the table.
    [[nodiscard]] std::optional<Choice> listed() const { return choice_; }

    // The word the file keeps.
    [[nodiscard]] std::string_view word() const {
        if (!choice_) return unlisted_word_;
        for (const auto& entry : Words) {
            if (entry.choice == *choice_) return entry.word;
        }
        return unlisted_word_;
    }

    friend bool operator==(const StoredChoice&, const StoredChoice&) = default;
    friend bool operator==(const StoredChoice& stored, Choice choice) { return stored.choice_ == choice; }

private:
    std::optional<Choice> choice_;
    std::string unlisted_word_;  // only for a word outside the table
};

}  // namespace glint::app
