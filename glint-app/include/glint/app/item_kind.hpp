#pragma once

#include <cstdint>
#include <string_view>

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

// The word recent.json keeps: "file", "tree", "text" or "link".
constexpr std::string_view kind_word(ItemKind kind) {
    switch (kind) {
        case ItemKind::File: return "file";
        case ItemKind::Tree: return "tree";
        case ItemKind::Text: return "text";
        case ItemKind::Link: return "link";
    }
    return "file";
}

// The kind a stored word names. A word the program never writes reads as a
// file, which is how the list has always shown such an item.
constexpr ItemKind kind_of_word(std::string_view word) {
    if (word == "tree") return ItemKind::Tree;
    if (word == "text") return ItemKind::Text;
    if (word == "link") return ItemKind::Link;
    return ItemKind::File;
}

constexpr bool is_text_item(ItemKind kind) { return kind == ItemKind::Text || kind == ItemKind::Link; }

}  // namespace glint::app
