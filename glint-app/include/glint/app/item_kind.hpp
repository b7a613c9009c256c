#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "glint/base/choice_word.hpp"
#include "glint/pack/pack.hpp"

namespace glint::app {

// What a listed transfer carried, as the recent list tells it apart.
enum class ItemKind : std::uint8_t { File, Tree, Text, Link };

// The item kind of a payload: plain text and Markdown alike are text.
constexpr ItemKind item_kind_of(pack::PayloadKind kind) {
    switch (kind) {
        case pack::PayloadKind::File: return ItemKind::File;
        case pack::PayloadKind::Tree: return ItemKind::Tree;
        case pack::PayloadKind::Text:
        case pack::PayloadKind::Markdown: return ItemKind::Text;
        case pack::PayloadKind::Links: return ItemKind::Link;
    }
    return ItemKind::File;
}

// The words recent.json keeps.
inline constexpr std::array<ChoiceWord<ItemKind>, 4> kItemKindWords = {{
    {ItemKind::File, "file"},
    {ItemKind::Tree, "tree"},
    {ItemKind::Text, "text"},
    {ItemKind::Link, "link"},
}};

constexpr std::string_view kind_word(ItemKind kind) { return word_of(kItemKindWords, kind); }

// The kind a stored word names; a word the program never writes reads as a file.
constexpr ItemKind kind_of_word(std::string_view word) { return choice_of(kItemKindWords, word, ItemKind::File); }

constexpr bool is_text_item(ItemKind kind) { return kind == ItemKind::Text || kind == ItemKind::Link; }

}  // namespace glint::app
