#include "glint/pack/text_kind.hpp"

#include "glint/base/utf8_text.hpp"

namespace glint::pack {

namespace {

bool starts_with_link_scheme(std::string_view line) {
    return line.starts_with("http://") || line.starts_with("https://") || line.starts_with("mailto:");
}

// Blank lines are skipped, but at least one link line is needed, so an all-blank text is not a
// list.
bool is_list_of_links(std::string_view text) {
    bool any_line = false;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = utf8::trim(text.substr(start, end - start));
        start = end + 1;
        if (line.empty()) continue;
        if (!starts_with_link_scheme(line)) return false;
        any_line = true;
    }
    return any_line;
}

bool looks_like_markdown(std::string_view text) {
    return text.find("```") != std::string_view::npos || text.starts_with('#') ||
           text.find("](") != std::string_view::npos;
}

}  // namespace

PayloadKind text_kind(std::string_view text) {
    const std::string_view trimmed = utf8::trim(text);
    if (is_list_of_links(trimmed)) return PayloadKind::Links;
    if (looks_like_markdown(trimmed)) return PayloadKind::Markdown;
    return PayloadKind::Text;
}

// Every kind other than Markdown and Links, Text included, is named "message.txt".
std::string_view text_entry_name(PayloadKind kind) {
    switch (kind) {
        case PayloadKind::Markdown: return "message.md";
        case PayloadKind::Links: return "links.uri";
        default: return "message.txt";
    }
}

}  // namespace glint::pack
