#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "glint/base/bytes.hpp"
#include "glint/base/core_error.hpp"
#include "glint/paper/paper_page.hpp"

namespace glint::paper {

// Title and description lines for a page, read from the plain pack; when the
// pack cannot be read, the item title and no lines.
PaperInfo describe_paper_payload(ByteView plain_pack, std::string_view item_title);

// Today's local date as "YYYY-MM-DD".
std::string local_date_text();

struct SavedPaperPage {
    std::filesystem::path path;
    PaperResult page;
};

// Makes the page for `bytes` (the pack or its envelope), described from the
// plain pack, and writes it as "Glintpost paper - {}.pdf" into `downloads`
// under a name that is still free. Nothing is written unless the whole PDF
// was made.
Result<SavedPaperPage> save_paper_page(ByteView bytes, ByteView plain_pack, std::string_view item_title, bool letter,
                                       const std::filesystem::path& downloads);

}  // namespace glint::paper
