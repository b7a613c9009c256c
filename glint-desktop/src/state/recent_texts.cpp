/*
 * Builds the short texts of the recent list and the Received page: ages, carrier words, details
 * lines, the square's word, the removed-copies notice, single-line snippets and shortened
 * fingerprints. Each function is pure and formats only from its arguments and the item.
 */
#include "state/recent_texts.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "state/text_format.hpp"

namespace glint::desktop {

std::string recent_age(std::int64_t at_unix, std::int64_t now_unix) {
    const std::int64_t seconds = now_unix > at_unix ? now_unix - at_unix : 0;
    if (seconds < 60) return "just now";
    // Division truncates; for example, 7,250 seconds is 7250 / 3600 = 2, giving "2 h ago".
    if (seconds < 3600) return fmt::format("{} min ago", seconds / 60);
    if (seconds < 86400) return fmt::format("{} h ago", seconds / 3600);
    return fmt::format("{} days ago", seconds / 86400);
}

std::string_view carrier_word(app::TransferMethod method) {
    switch (method) {
        case app::TransferMethod::Codes: return "codes";
        case app::TransferMethod::WiFi: return "Wi-Fi";
        case app::TransferMethod::Paper: return "paper";
    }
    // A value outside the enum falls back to "codes".
    return "codes";
}

std::string kept_copies_removed_text(const std::vector<std::string>& titles) {
    constexpr std::size_t kNamed = 3;
    std::string names;
    const std::size_t named = std::min(titles.size(), kNamed);
    for (std::size_t i = 0; i < named; ++i) {
        // " and " comes before the last name only when every title is named. For example, five
        // titles give "“a”, “b”, “c” and 2 more".
        const bool last = i + 1 == named && titles.size() <= kNamed;
        names += i == 0 ? "" : last ? " and " : ", ";
        names += fmt::format("“{}”", titles[i]);
    }
    if (titles.size() > kNamed) names += fmt::format(" and {} more", titles.size() - kNamed);
    const char* copies = titles.size() == 1 ? "copy" : "copies";
    const char* their = titles.size() == 1 ? "its" : "their";
    return fmt::format("To stay within {} MB, the kept {} of {} {} removed. Only {} details remain.",
                       app::kMaxKeptBytes >> 20, copies, names, titles.size() == 1 ? "was" : "were", their);
}

std::string recent_row_details(const RecentItem& item) {
    std::string line = item.sent ? "↗ Sent" : "↙ Received";
    if (item.protected_item) line += "  ·  protected";
    if (item.file_count > 1) line += fmt::format("  ·  {} files", item.file_count);
    line += "  ·  " + format_size(item.bytes);
    line += fmt::format("  ·  {}", carrier_word(item.method));
    return line;
}

std::string square_word(const RecentItem& item) {
    if (item.kind == app::ItemKind::Text) return "TEXT";
    if (item.kind == app::ItemKind::Link) return "LINK";
    if (item.kind == app::ItemKind::Tree) return "FOLDER";
    if (item.file_count > 1) return fmt::format("{} FILES", item.file_count);
    const std::size_t dot = item.title.rfind('.');
    // A leading dot gives no extension; for example, ".bashrc" gives "FILE".
    if (dot == std::string::npos || dot == 0) return "FILE";
    const std::string_view extension = std::string_view(item.title).substr(dot + 1);
    if (extension.empty() || extension.size() > 4) return "FILE";
    std::string word;
    for (const char c : extension) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letter && !(c >= '0' && c <= '9')) return "FILE";
        // ASCII letters are uppercased by hand and digits pass unchanged; for example, "jpg" gives
        // "JPG".
        word += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
    return word;
}

std::string received_details(const RecentItem& item, std::string_view age) {
    const std::string files = item.file_count > 1 ? fmt::format("{} files  ·  ", item.file_count) : "";
    return fmt::format("{}{}  ·  by {}{}  ·  {}", files, format_size(item.bytes), carrier_word(item.method),
                       item.protected_item ? "  ·  protected" : "", age);
}

std::string one_line(std::string_view text) {
    std::string line;
    line.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // CRLF counts as a single break: the '\r' is skipped and the '\n' becomes the space.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        line += (text[i] == '\n' || text[i] == '\r') ? ' ' : text[i];
    }
    return line;
}

std::string short_fingerprint(std::string_view hex) {
    if (hex.size() <= 20) return std::string(hex);
    // For example, 64 hex characters give the first 8, a space, the next 8, " … " and the last 4.
    return fmt::format("{} {} … {}", hex.substr(0, 8), hex.substr(8, 8), hex.substr(hex.size() - 4));
}

}  // namespace glint::desktop
