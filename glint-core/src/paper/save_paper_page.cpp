/*
 * Describes a pack for its paper page and saves that page as a new PDF file.
 * describe_paper_payload reads the plain pack and picks a title and one summary line.
 * save_paper_page adds the local date and the page size, builds the PDF from `bytes`, creates the
 * folder and writes the file. `bytes` decide the codes, the protected state and the file name,
 * while `plain_pack` only feeds the description.
 */
#include "glint/paper/save_paper_page.hpp"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <system_error>

#include <fmt/format.h>

#include "glint/base/new_file.hpp"
#include "glint/base/size_text.hpp"
#include "glint/base/utf8_text.hpp"
#include "glint/lock/envelope.hpp"
#include "glint/pack/fingerprint.hpp"
#include "glint/pack/naming.hpp"
#include "glint/pack/pack.hpp"

namespace glint::paper {
namespace {

std::string first_nonblank_line(std::string_view text) {
    std::size_t start = 0;
    // The loop runs while start ≤ size, so text ending in a newline still looks at its empty last
    // line. Empty text yields one empty line, then the function returns an empty string.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        // Drops the carriage return of CRLF line ends before trimming.
        if (line.ends_with('\r')) line.remove_suffix(1);
        const std::string_view trimmed = utf8::trim(line);
        if (!trimmed.empty()) return std::string(trimmed);
        start = end + 1;
    }
    return {};
}

std::size_t word_count(std::string_view text) {
    std::size_t words = 0;
    bool in_word = false;
    for (std::size_t pos = 0; pos < text.size();) {
        // A word is counted at each change from white space to non-space: "  two words " gives 2.
        const bool space = utf8::is_white_space(utf8::next(text, pos));
        if (!space && !in_word) ++words;
        in_word = !space;
    }
    return words;
}

std::string base_name(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    // With no slash the whole path is returned; a path ending in a slash gives an empty name.
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace

PaperInfo describe_paper_payload(ByteView plain_pack, std::string_view item_title) {
    PaperInfo info;
    auto pack = pack::read_pack(plain_pack);
    // An unreadable pack leaves only the caller's title: no fingerprint and no description line.
    if (!pack) {
        info.title = std::string(item_title);
        return info;
    }
    const pack::Manifest& manifest = pack->manifest;
    info.fingerprint = pack::pack_fingerprint(manifest);
    // Text and links: the title is the first non-blank line, or "Text" when there is none, and the
    // line reads like "Links, 12 words" or "Text, 1 word".
    if (pack::is_text_kind(manifest.kind)) {
        const std::string text = utf8::lossy(as_text(pack->payload));
        info.title = first_nonblank_line(text);
        if (info.title.empty()) info.title = "Text";
        const std::size_t words = word_count(text);
        info.lines.push_back(fmt::format("{}, {} {}", manifest.kind == pack::PayloadKind::Links ? "Links" : "Text",
                                         words, words == 1 ? "word" : "words"));
    } else if (manifest.entries.size() == 1) {
        // A single entry is titled by its file name, which the description line repeats with the
        // size.
        info.title = base_name(manifest.entries.front().path);
        info.lines.push_back(fmt::format("{}, {}", info.title, format_size(manifest.uncompressed_len)));
    } else {
        // Several entries: the manifest's name unless it is absent or "files", otherwise the
        // caller's title.
        const bool named = manifest.name && *manifest.name != "files";
        info.title = named ? *manifest.name : std::string(item_title);
        info.lines.push_back(
            fmt::format("{} files, {}", manifest.entries.size(), format_size(manifest.uncompressed_len)));
    }
    return info;
}

std::string local_date_text() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // When local time cannot be computed, the date is empty and the heading prints none.
    if (localtime_r(&now, &local) == nullptr) return {};
    return fmt::format("{:04}-{:02}-{:02}", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

Result<SavedPaperPage> save_paper_page(ByteView bytes, ByteView plain_pack, std::string_view item_title, bool letter,
                                       const std::filesystem::path& downloads) {
    PaperInfo info = describe_paper_payload(plain_pack, item_title);
    info.printed_date = local_date_text();
    info.letter = letter;

    auto page = make_paper_pdf(bytes, info);
    if (!page) return fail(page.error());

    std::error_code error;
    // create_directories reports no error when the folder already exists.
    std::filesystem::create_directories(downloads, error);
    if (error) return fail(CoreError::io(error.message()));

    // A protected page's file is named "protected" rather than after the title, as its page
    // withholds the title too.
    const std::string name = lock::is_protected(bytes) ? "protected" : pack::folder_name_from_title(info.title);
    auto path = pack::unique_path(downloads / fmt::format("Glintpost paper - {}.pdf", name));
    if (!path) return fail(path.error());
    // The file is written only after the PDF was built, so a failed build leaves no file behind.
    if (auto written = write_new_file(*path, page->pdf); !written) return fail(written.error());
    return SavedPaperPage{*path, std::move(*page)};
}

}  // namespace glint::paper
