/*
 * Runs the real standard jobs against files in temporary folders and checks what they produce: the
 * description of a prepared send, where its pack is kept, previews, text and paper outputs, and
 * the codes limit. Some tests drive an AppState whose spawn hook runs each job at once, so a job
 * started from the send screen has finished by the next begin_frame. Other tests call the Jobs
 * functions directly. Inputs use fixed seeds and sizes, so every expected count and size is exact.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "glint/media/picture_files.hpp"
#include "glint/pack/pack.hpp"
#include "state/app_state.hpp"
#include "state/jobs.hpp"
#include "test_support.hpp"

namespace glint::desktop {
namespace {

using testing::content_of;
using testing::TempDir;

constexpr std::uint64_t kKib = 1024;

// Bytes that do not compress.
std::string noise(std::size_t size, std::uint32_t seed) {
    // The fixed seed gives the same bytes on every run, so packs made in separate calls can be
    // compared. Each 32-bit draw is cut down to its low byte.
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    return bytes;
}

void write_file(const std::filesystem::path& path, std::string_view content) {
    // Binary mode writes the bytes as given, with no newline translation. The temporary stream is
    // flushed and closed at the end of the statement.
    std::ofstream(path, std::ios::binary) << content;
}

// The real jobs, run at once on this thread.
AppState state_with_standard_jobs(const TempDir& config) {
    // The fake environment points GLINTPOST_CONFIG_DIR at the same temporary folder the jobs are
    // built on.
    SystemServices services;
    services.environment = testing::fake_environment({{"GLINTPOST_CONFIG_DIR", config.path().string()}});
    Jobs jobs = standard_jobs(config.path());
    // Running work inline makes every spawned job synchronous, so a test can check results right
    // after the call that started it.
    jobs.spawn = [](const std::function<void()>& work) { work(); };
    return AppState(std::move(services), std::move(jobs), {});
}

TEST(StandardJobs, AFolderIsPreparedAndReadBackAsReceived) {
    TempDir config, files;
    const auto folder = files.path() / "Holiday";
    std::filesystem::create_directories(folder / ".git");
    std::ofstream(folder / "a.txt") << "first";
    std::ofstream(folder / "b.txt") << "second file";
    std::ofstream(folder / ".git" / "HEAD") << "ref";

    AppState state = state_with_standard_jobs(config);
    state.send().start_prepare_paths({folder}, true);
    // The job has already run inline. begin_frame is where its result takes the screen to Ready;
    // on failure the assertion prints the status text.
    state.begin_frame({});
    ASSERT_EQ(state.screen(), Screen::Ready) << state.status().text;
    const SendDescription& d = state.send().prepared()->description;
    // The title is the folder's name. The 16 bytes are "first" (5) plus "second file" (11). The
    // .git content is not packed and shows up as one skipped item.
    EXPECT_EQ(d.title, "Holiday");
    EXPECT_EQ(d.kind, "tree");
    EXPECT_EQ(d.file_count, 2u);
    EXPECT_EQ(d.total_size, 16u);
    EXPECT_EQ(d.skipped_count, 1u);
    EXPECT_EQ(d.names.size(), 2u);
    EXPECT_EQ(d.fingerprint.size(), 64u);
    EXPECT_TRUE(d.fits_codes);
    // A small pack still gets an estimate of 0.2 seconds, so the estimate does not shrink to zero
    // with the size.
    EXPECT_DOUBLE_EQ(d.wifi_estimate_seconds, 0.2);

    // Feeding the prepared payload straight back, as if it had arrived by codes, exercises the
    // receive side on the same pack.
    state.finish_received(state.send().prepared()->payload, app::TransferMethod::Codes);
    state.drain_events();  // the pack is read on a job thread
    EXPECT_EQ(state.screen(), Screen::Received);
    ASSERT_TRUE(state.receive().received_view().has_value());
    EXPECT_EQ(state.receive().received_view()->item.title, "Holiday");
    state.drain_events();  // the copy is kept in a job
    EXPECT_EQ(state.recent().items().size(), 1u);
}

// Files adding up to more than the memory limit are packed into a spool
// file; a pack compressed below it after all comes back into memory.
TEST(StandardJobs, ASelectionAboveTheMemoryLimitIsPackedIntoAFile) {
    TempDir config, files;
    const auto folder = files.path() / "Holiday";
    std::filesystem::create_directories(folder);
    write_file(folder / "a.bin", noise(40 * kKib, 1));
    write_file(folder / "b.bin", noise(30 * kKib, 2));
    const auto text = files.path() / "notes.txt";
    write_file(text, std::string(200 * kKib, 'n'));
    Jobs jobs = standard_jobs(config.path());
    // Each call packs one path under the given in-memory limit. A failed preparation is reported
    // and yields an empty PreparedSend, so later checks fail rather than crash.
    const auto prepare = [&](std::filesystem::path path, std::uint64_t largest_in_memory) {
        PreparePathsRequest request;
        request.paths = {std::move(path)};
        request.single_is_folder = std::filesystem::is_directory(request.paths.front());
        request.raised_cap = true;
        request.largest_in_memory = largest_in_memory;
        Prepared prepared = jobs.prepare_paths(std::move(request));
        EXPECT_TRUE(prepared.result) << prepared.result.error();
        return prepared.result ? std::move(*prepared.result) : PreparedSend{};
    };

    // 40 KiB plus 30 KiB of noise is 70 KiB and barely compresses. Under a 50 KiB limit the pack
    // goes to a spool file and the payload stays empty; under 1024 KiB the same pack is held in
    // memory.
    const PreparedSend in_file = prepare(folder, 50 * kKib);
    ASSERT_TRUE(in_file.in_file());
    EXPECT_TRUE(in_file.payload.empty());
    const Bytes packed = content_of(*in_file.pack_file);
    // For a spooled send, size() is the length of its file.
    EXPECT_EQ(in_file.size(), packed.size());
    const PreparedSend in_memory = prepare(folder, 1024 * kKib);
    ASSERT_FALSE(in_memory.in_file());
    EXPECT_EQ(packed, in_memory.payload);  // the same pack either way
    const SendDescription& d = in_file.description;
    EXPECT_EQ(d.title, "Holiday");
    EXPECT_EQ(d.file_count, 2u);
    EXPECT_EQ(d.total_size, 70 * kKib);
    EXPECT_EQ(d.packed_size, packed.size());
    EXPECT_EQ(d.names.size(), 2u);
    // The fingerprint depends only on the pack, not on where it is kept.
    EXPECT_EQ(d.fingerprint, in_memory.description.fingerprint);
    EXPECT_EQ(d.fingerprint.size(), 64u);

    // 200 KiB of one repeated letter is over the 50 KiB limit before packing but compresses far
    // below it, so it ends up in memory.
    const PreparedSend compressed = prepare(text, 50 * kKib);
    EXPECT_FALSE(compressed.in_file());
    EXPECT_LT(compressed.payload.size(), 50 * kKib);
    EXPECT_EQ(compressed.size(), compressed.description.packed_size);

    // The recording job keeps a sent pack from its file.
    RecentRecord record{Direction::Sent, app::TransferMethod::WiFi, false, "Holiday", {}, in_file.pack_file};
    RecentRecorded recorded = jobs.record_recent(RecentRecordRequest{std::move(record), 1});
    ASSERT_TRUE(recorded.result) << recorded.result.error();
    // Both files of the folder pack are kept from the spool file alone, and the recorded hash is
    // the send's fingerprint.
    EXPECT_EQ(recorded.result->kept_files.size(), 2u);
    EXPECT_EQ(recorded.result->hash, d.fingerprint);
    // And the window reads a received pack's manifest from its file.
    auto summary = jobs.read_pack_file(*in_file.pack_file);
    ASSERT_TRUE(summary) << summary.error();
    EXPECT_EQ(summary->entry_paths.size(), 2u);
}

TEST(StandardJobs, APictureInAFileIsPreviewedFromThePickedFile) {
    TempDir config, files;
    RgbaImage image{64, 48, {}};
    // 64 × 48 pixels × 4 bytes is 12288 bytes of noise, so the PNG cannot shrink under the 1 KiB
    // in-memory limit and the send is spooled. The preview must still come out at the picture's
    // own size.
    const std::string pixels = noise(64 * 48 * 4, 3);
    image.rgba.assign(pixels.begin(), pixels.end());
    auto png = media::rgba_png_of(image);
    ASSERT_TRUE(png);
    const auto picture = files.path() / "noise.png";
    write_file(picture, std::string_view(reinterpret_cast<const char*>(png->data()), png->size()));
    PreparePathsRequest request;
    request.paths = {picture};
    request.large_photos = app::LargePhotos::Original;
    request.largest_in_memory = 1 * kKib;
    Prepared prepared = standard_jobs(config.path()).prepare_paths(std::move(request));
    ASSERT_TRUE(prepared.result) << prepared.result.error();
    EXPECT_TRUE(prepared.result->in_file());
    ASSERT_TRUE(prepared.result->description.preview);
    EXPECT_EQ(prepared.result->description.preview->width, 64u);
    EXPECT_EQ(prepared.result->description.preview->height, 48u);
}

TEST(StandardJobs, NothingSelectedAndUnreadablePathsAreReported) {
    TempDir config, files;
    AppState state = state_with_standard_jobs(config);
    // An empty selection fails at once with a fixed message, and the screen stays on Pick.
    state.send().start_prepare_paths({}, false);
    state.begin_frame({});
    EXPECT_EQ(state.screen(), Screen::Pick);
    EXPECT_EQ(state.status(), Status::error("Nothing selected."));

    state.send().start_prepare_paths({files.path() / "missing.txt"}, false);
    state.begin_frame({});
    EXPECT_EQ(state.screen(), Screen::Pick);
    EXPECT_FALSE(state.status().empty());
    // The missing file gives an error whose wording is not pinned. The test only requires that it
    // replaced the busy text.
    EXPECT_NE(state.status().text, "Preparing…");
}

TEST(StandardJobs, TextIsPreparedAsPaste) {
    TempDir config;
    AppState state = state_with_standard_jobs(config);
    state.navigation().show(Screen::TextEntry);
    // The snippet keeps the leading spaces and the trailing newline, while the kind is still
    // recognised as a URI list.
    state.send().set_composed_text("  https://example.org/a\n");
    state.send().start_prepare_text();
    state.begin_frame({});
    ASSERT_EQ(state.screen(), Screen::Ready) << state.status().text;
    EXPECT_EQ(state.send().prepared()->description.title, "Paste");
    EXPECT_EQ(state.send().prepared()->description.kind, "text/uri-list");
    EXPECT_EQ(state.send().prepared()->description.text_snippet, "  https://example.org/a\n");
}

TEST(StandardJobs, PaperPageIsSavedIntoDownloads) {
    TempDir config, downloads;
    Jobs jobs = standard_jobs(config.path());
    auto pack = pack::pack_text(pack::PayloadKind::Text, as_bytes("a note for paper"));
    ASSERT_TRUE(pack.has_value());

    PaperDone done = jobs.paper(PaperRequest{pack->bytes, false, {}, "Note", downloads.path(), false});
    ASSERT_TRUE(done.result.has_value()) << done.result.error();
    EXPECT_EQ(done.result->parent_path(), downloads.path());
    // rfind from position 0 can only match at the start, so this checks the file name's prefix.
    EXPECT_EQ(done.result->filename().string().rfind("Glintpost paper - ", 0), 0u);
    std::ifstream pdf(*done.result, std::ios::binary);
    std::string head(8, '\0');
    pdf.read(head.data(), static_cast<std::streamsize>(head.size()));
    // A PDF file begins with "%PDF-" and its version, so the first eight bytes are compared.
    EXPECT_EQ(head, "%PDF-1.4");

    // Too large for one page: refused with a text, nothing written.
    PaperDone refused = jobs.paper(PaperRequest{Bytes(20000, 7), false, {}, "Big", downloads.path(), false});
    EXPECT_FALSE(refused.result.has_value());
    // Only the first PDF is in the folder, so the refused request wrote nothing.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(downloads.path()), {}), 1);
}

TEST(StandardJobs, DescriptionChecksTheCodesLimitOnThePackedBytes) {
    // The codes carry the pack, so a well-compressed 40 MiB folder fits and
    // a pack one byte over the limit does not, whatever its total.
    pack::BuiltPack pack;
    pack.bytes.resize(1000);
    pack.manifest.uncompressed_len = 40ull * 1024 * 1024;
    EXPECT_TRUE(describe_pack(pack, "x", 1, 0, false).fits_codes);
    pack.bytes.resize(32ull * 1024 * 1024 + 1);
    EXPECT_FALSE(describe_pack(pack, "x", 1, 0, false).fits_codes);
    EXPECT_TRUE(describe_pack(pack, "x", 1, 0, true).fits_codes);
    pack.bytes.resize(32ull * 1024 * 1024);
    EXPECT_TRUE(describe_pack(pack, "x", 1, 0, false).fits_codes);
    // 52428800 bytes is 50 MiB, which is estimated at exactly 2.0 seconds.
    pack.bytes.resize(52428800);
    EXPECT_DOUBLE_EQ(describe_pack(pack, "x", 1, 0, false).wifi_estimate_seconds, 2.0);
}

}  // namespace
}  // namespace glint::desktop
