/*
 * Gives a received pack a short display title, from the manifest's own name, its text kind, its
 * single entry's last path part or a count of files; text_title takes the first nonblank line of a
 * text.
 */
#include "glint/app/received_title.hpp"

#include <fmt/format.h>

#include "glint/base/utf8_text.hpp"

namespace glint::app {

PackSummary summarise_manifest(const pack::Manifest& manifest) {
    PackSummary summary{manifest.kind, manifest.name, {}, manifest.uncompressed_len};
    for (const pack::PackEntry& entry : manifest.entries) summary.entry_paths.push_back(entry.path);
    return summary;
}

// Lines split on newlines are trimmed, and the first nonempty one is cut to kMaxTextTitleChars
// characters, gaining "…" only when something was cut; an empty or all-blank text gives "Paste".
std::string text_title(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = utf8::trim(text.substr(start, end - start));
        start = end + 1;
        if (line.empty()) continue;
        const std::string_view kept = utf8::first_chars(line, kMaxTextTitleChars);
        return kept.size() < line.size() ? std::string(kept) + "…" : std::string(line);
    }
    return "Paste";
}

std::string received_title(const PackSummary& summary) {
    if (summary.name && !summary.name->empty()) return *summary.name;
    if (pack::is_text_kind(summary.kind)) return summary.kind == pack::PayloadKind::Links ? "Links" : "Text";
    if (summary.entry_paths.size() == 1) {
        const std::string& path = summary.entry_paths.front();
        const auto slash = path.rfind('/');
        const std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
        // A path ending in "/" leaves an empty last part, so "File" is used instead.
        return last.empty() ? "File" : last;
    }
    return fmt::format("{} files", summary.entry_paths.size());
}

}  // namespace glint::app
