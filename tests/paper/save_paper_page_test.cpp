/*
 * Tests that payloads are described for a paper page, with a title and summary line chosen by pack
 * kind, and that pages are saved as PDF files. The tests cover file naming from the title without
 * overwriting, the date and description in the content stream, hiding locked text while still
 * showing a fingerprint prefix, and leaving no file behind on failure. The helpers build real
 * packs so that the description code reads them the way it would read a sent payload.
 */
#include <gtest/gtest.h>

#include "glint/lock/envelope.hpp"
#include "glint/pack/fingerprint.hpp"
#include "glint/pack/pack.hpp"
#include "glint/paper/save_paper_page.hpp"
#include "paper_pdf_reading.hpp"
#include "support/print_error.hpp"

namespace glint::paper {
namespace {

Bytes text_pack(pack::PayloadKind kind, std::string_view text) {
    // value() throws if packing fails, so a broken helper stops the test instead of feeding an
    // empty pack onward.
    return pack::pack_text(kind, as_bytes(text)).value().bytes;
}

// Entries are laid end to end in one shared payload: entry i covers bytes i*each up to (i+1)*each,
// so 3 files of 700 bytes span 2100 bytes.
Bytes tree_pack(std::optional<std::string> name, std::size_t files, std::size_t each) {
    std::vector<pack::PackEntry> entries;
    entries.reserve(files);
    for (std::size_t i = 0; i < files; ++i) {
        entries.push_back({.path = "dir/f" + std::to_string(i) + ".txt", .size = each, .offset = i * each});
    }
    // Compression is set to Never so that the described size is the raw payload size.
    const Bytes payload(files * each, 'x');
    return pack::build_pack(pack::PayloadKind::Tree, std::move(name), std::move(entries), payload,
                            {.compression = pack::CompressionMode::Never})
        .value()
        .bytes;
}

TEST(DescribePaperPayload, TitleAndLineByKind) {
    struct Case {
        const char* what;
        Bytes pack;
        std::string item_title;
        std::string title;
        std::vector<std::string> lines;
    };
    // Worked sizes: 4300 bytes shows as 4.2 KB, 3 × 700 = 2100 bytes as 2.1 KB, and 20 bytes stays
    // in B. A tree named "files" or with no name takes the item title, and unreadable bytes give
    // the item title with no lines.
    const Case cases[] = {
        {"text",
         text_pack(pack::PayloadKind::Text, "\n  \r\n  Hello world  \r\nsecond\tline here"),
         "item",
         "Hello world",
         {"Text, 5 words"}},
        {"one word", text_pack(pack::PayloadKind::Markdown, "word"), "item", "word", {"Text, 1 word"}},
        {"blank text", text_pack(pack::PayloadKind::Text, " \n\t\n"), "item", "Text", {"Text, 0 words"}},
        {"links",
         text_pack(pack::PayloadKind::Links, "https://a.example\nhttps://b.example\n"),
         "item",
         "https://a.example",
         {"Links, 2 words"}},
        {"no-break space is white space",
         text_pack(pack::PayloadKind::Text,
                   "a\xC2\xA0"
                   "b"),
         "item",
         "a\xC2\xA0"
         "b",
         {"Text, 2 words"}},
        {"one file",
         pack::pack_single(pack::PayloadKind::File, "report.pdf", "docs/report.pdf", Bytes(4300, 1)).value().bytes,
         "item",
         "report.pdf",
         {"report.pdf, 4.2 KB"}},
        {"tree", tree_pack("Photos", 3, 700), "item", "Photos", {"3 files, 2.1 KB"}},
        {"tree named files", tree_pack("files", 2, 10), "My pick", "My pick", {"2 files, 20 B"}},
        {"tree without name", tree_pack(std::nullopt, 2, 10), "My pick", "My pick", {"2 files, 20 B"}},
        {"unreadable", Bytes{1, 2, 3}, "Item title", "Item title", {}},
    };
    for (const Case& c : cases) {
        const PaperInfo info = describe_paper_payload(c.pack, c.item_title);
        EXPECT_EQ(info.title, c.title) << c.what;
        EXPECT_EQ(info.lines, c.lines) << c.what;
    }
}

// The Downloads folder sits under a path that does not exist yet, so a successful save shows that
// missing folders are created.
TEST(SavePaperPage, NamesFilesFromTheTitleWithoutOverwriting) {
    ScratchDir dir;
    const std::filesystem::path downloads = dir.path() / "nested" / "Downloads";
    const Bytes pack = text_pack(pack::PayloadKind::Text, "Notes\nbuy milk");
    auto first = save_paper_page(pack, pack, "item", false, downloads);
    ASSERT_TRUE(first.has_value()) << first.error().message();
    EXPECT_EQ(first->path, downloads / "Glintpost paper - Notes.pdf");
    // The same title saved again gets " (2)" rather than replacing the first file, and both files
    // must still hold their own PDF bytes.
    auto second = save_paper_page(pack, pack, "item", true, downloads);
    ASSERT_TRUE(second.has_value()) << second.error().message();
    EXPECT_EQ(second->path, downloads / "Glintpost paper - Notes (2).pdf");
    EXPECT_EQ(read_file(first->path), first->page.pdf);
    EXPECT_EQ(read_file(second->path), second->page.pdf);

    // The page carries today's date and the description.
    const std::string content = content_stream_of(first->page.pdf).value_or("");
    // "Printed " followed by the date must close a text operation; "Notes\nbuy milk" counts as 3
    // words.
    EXPECT_NE(content.find("Printed " + local_date_text() + ") Tj ET"), std::string::npos);
    EXPECT_NE(content.find("(Text, 3 words)"), std::string::npos);
}

TEST(SavePaperPage, FileNamesForProtectedAndUntitledPages) {
    ScratchDir dir;
    const Bytes pack = text_pack(pack::PayloadKind::Text, "Secret: the plan");
    // The locked envelope is what gets saved, while the plain pack is passed alongside; the page
    // is named "protected" and must not show the secret text.
    const Bytes envelope = lock::lock_payload(pack, "paper password").value();
    auto locked = save_paper_page(envelope, pack, "item", false, dir.path());
    ASSERT_TRUE(locked.has_value()) << locked.error().message();
    EXPECT_EQ(locked->path, dir.path() / "Glintpost paper - protected.pdf");
    EXPECT_EQ(content_stream_of(locked->page.pdf).value_or("").find("Secret"), std::string::npos);
    // The sender sees the start of what the receiver is shown after unlocking.
    const std::string shown = pack::pack_fingerprint(pack::read_pack(pack).value().manifest);
    // The page shows only the first 16 characters of the inner pack's fingerprint.
    EXPECT_EQ(locked->page.fingerprint, shown.substr(0, 16));

    // Unreadable bytes with an empty title give the file name "Glintpost", the text "(Untitled)"
    // on the page and no fingerprint.
    const Bytes junk(500, 7);
    auto untitled = save_paper_page(junk, junk, "", false, dir.path());
    ASSERT_TRUE(untitled.has_value()) << untitled.error().message();
    EXPECT_EQ(untitled->path, dir.path() / "Glintpost paper - Glintpost.pdf");
    EXPECT_NE(content_stream_of(untitled->page.pdf).value_or("").find("(Untitled)"), std::string::npos);
    EXPECT_EQ(untitled->page.fingerprint, "");

    // Each of '/', ':' and '?' becomes '_' in the file name.
    auto reserved = save_paper_page(junk, junk, "a/b: c?", false, dir.path());
    ASSERT_TRUE(reserved.has_value()) << reserved.error().message();
    EXPECT_EQ(reserved->path, dir.path() / "Glintpost paper - a_b_ c_.pdf");
}

TEST(SavePaperPage, FailuresLeaveNoFile) {
    ScratchDir dir;
    // 9073 bytes is one byte over the cap of 9072 that the error reports.
    const Bytes too_big(9073, 1);
    auto refused = save_paper_page(too_big, too_big, "Big", false, dir.path());
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), CoreError::payload_exceeds_cap(9073, 9072));
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));

    // A regular file stands where a folder must be created, so the save fails with an Io error.
    write_file(dir.path() / "not-a-folder", Bytes{1});
    auto blocked = save_paper_page(Bytes(10, 1), Bytes{}, "x", false, dir.path() / "not-a-folder" / "sub");
    ASSERT_FALSE(blocked.has_value());
    EXPECT_EQ(blocked.error().kind(), CoreError::Kind::Io) << blocked.error().message();
}

}  // namespace
}  // namespace glint::paper
