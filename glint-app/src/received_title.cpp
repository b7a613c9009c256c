#include "glint/app/received_title.hpp"

#include <fmt/format.h>

namespace glint::app {

PackSummary summarise_manifest(const pack::Manifest& manifest) {
    PackSummary summary{manifest.kind, manifest.name, {}, manifest.uncompressed_len};
    for (const pack::PackEntry& entry : manifest.entries) summary.entry_paths.push_back(entry.path);
    return summary;
}

std::string received_title(const PackSummary& summary) {
    if (summary.name && !summary.name->empty()) return *summary.name;
    if (pack::is_text_kind(summary.kind)) return summary.kind == pack::PayloadKind::Links ? "Links" : "Text";
    if (summary.entry_paths.size() == 1) {
        const std::string& path = summary.entry_paths.front();
        const auto slash = path.rfind('/');
        const std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
        return last.empty() ? "File" : last;
    }
    return fmt::format("{} files", summary.entry_paths.size());
}

}  // namespace glint::app
