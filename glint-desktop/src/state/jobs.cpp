/*
 * Supplies the desktop's background job functions and wires them into a Jobs table through
 * standard_jobs. The send preparers pack picked paths or pasted text, keeping the pack in memory
 * or in a spool file by size. They then build a SendDescription through describe_pack, which sets
 * the fingerprint, whether the pack fits codes and a Wi-Fi time estimate, and they add photo
 * offers and picture previews. The lock, unlock and paper jobs turn library errors into the text
 * the status line shows. The two summarise functions read only a pack's manifest.
 */
#include "state/jobs.hpp"

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>

#include "glint/app/plain_words.hpp"
#include "glint/base/picture_name.hpp"
#include "glint/base/thread.hpp"
#include "glint/base/utf8_text.hpp"
#include "glint/codes/payload_cap.hpp"
#include "glint/lock/envelope.hpp"
#include "glint/media/picture_rgba.hpp"
#include "glint/pack/fingerprint.hpp"
#include "glint/pack/folder_walk.hpp"
#include "glint/pack/pack.hpp"
#include "glint/pack/pack_file.hpp"
#include "glint/pack/pack_file_writer.hpp"
#include "glint/pack/pack_path.hpp"
#include "glint/pack/pack_selection.hpp"
#include "glint/pack/text_kind.hpp"
#include "glint/paper/save_paper_page.hpp"
#include "state/photo_copy.hpp"
#include "state/recent_jobs.hpp"
#include "state/status_line.hpp"
#include "state/text_format.hpp"

namespace glint::desktop {

namespace {

constexpr std::uint64_t kMib = 1024 * 1024;
// Used only for the time estimate: a 50 MiB pack gives 50 / 25 = 2 seconds.
constexpr double kWifiBytesPerSecond = 25.0 * kMib;
// The cut is in bytes, so it may fall inside a multi-byte character; the cut text then goes
// through utf8::lossy.
constexpr std::size_t kSnippetBytes = 1200;
// Only this many manifest entries are listed on the Ready page, while file_count still counts all
// of them.
constexpr std::size_t kListedNames = 8;
// A fixed text, so a wrong password always reads the same whatever the lock library reports.
constexpr const char* kWrongPasswordText = "Wrong password. Passwords are case sensitive.";

// Where a selection's pack is built: in memory while its files add up to
// no more than `largest_in_memory`, else in a spool file (kept in `file`),
// so that memory does not grow with what only Wi-Fi can carry.
pack::PackMaker pack_for_sending(std::uint64_t largest_in_memory, std::optional<SpoolFile>& file) {
    // `file` is captured by reference, so the caller's optional must outlive the maker.
    // prepare_paths_job reads it only after pack_selection has returned.
    return [largest_in_memory, &file](const pack::GatheredFiles& gathered,
                                      const pack::PackOptions& options) -> Result<pack::BuiltPack> {
        // The check is on the file sizes before packing. A selection over the limit therefore goes
        // to a spool file even if it would compress below the limit, and prepare_paths_job loads
        // such a pack back into memory afterwards.
        if (pack::check_gathered_size(gathered.files, largest_in_memory))
            return pack::pack_in_memory()(gathered, options);
        const std::filesystem::path folder = default_spool_folder();
        auto spool = SpoolFile::create(folder);
        if (!spool) return fail(spool.error());
        // The pack is written straight into the spool file's descriptor.
        auto built = pack::pack_into_file(spool->fd(), folder)(gathered, options);
        // Only a successful build hands the spool over to `file`. On failure the spool object is
        // dropped here and the error is returned.
        if (built) file = std::move(*spool);
        return built;
    };
}

// The preview of the first entry of a pack in memory whose name is a
// picture's; only that one is tried.
std::shared_ptr<const RgbaImage> first_picture_preview(ByteView pack_bytes) {
    // A pack that cannot be read gives no preview rather than an error, and the send goes ahead
    // without one.
    auto contents = pack::read_pack(pack_bytes);
    if (!contents) return nullptr;
    for (const pack::PackEntry& entry : contents->manifest.entries) {
        // rfind gives npos when there is no slash, and npos + 1 wraps to 0, so a bare name such as
        // "a.jpg" is taken whole.
        const std::string_view name = std::string_view(entry.path).substr(entry.path.rfind('/') + 1);
        if (!is_picture_name(name)) continue;
        // The bounds test is written as size > payload - offset so that it cannot overflow. For
        // example, offset 10 and size 5 in a 12-byte payload give 5 > 2, so the entry is rejected
        // and there is no preview.
        if (entry.offset > contents->payload.size() || entry.size > contents->payload.size() - entry.offset)
            return nullptr;
        return picture_preview(ByteView(contents->payload).subspan(entry.offset, entry.size));
    }
    return nullptr;
}

std::vector<PickedPath> picked_paths(const std::vector<std::filesystem::path>& paths) {
    std::vector<PickedPath> picked;
    picked.reserve(paths.size());
    for (const std::filesystem::path& path : paths) {
        std::error_code error;
        const bool folder = std::filesystem::is_directory(path, error);
        // One error_code serves both calls. A failed lookup leaves the size at 0 and lists the
        // path as a file, so one bad path does not stop the prepare.
        const std::uint64_t size = folder ? 0 : std::filesystem::file_size(path, error);
        picked.push_back(PickedPath{path, error ? 0 : size, folder});
    }
    return picked;
}

// Every failing step returns one failed Prepared that carries the status text. The generation is
// left at 0 here because JobRunner::start stamps it.
Prepared prepare_paths_job(PreparePathsRequest request) {
    pack::Selection selection{request.paths, request.single_is_folder,
                              pack::Exclusions::saved_names(request.extra_excludes)};
    std::optional<SpoolFile> file;
    // The spool file, if any, is made inside the maker and lands in `file` only when the pack was
    // built there.
    auto packed = pack::pack_selection(selection, pack_for_sending(request.largest_in_memory, file));
    if (!packed) return Prepared{std::unexpected(error_text(packed.error()))};
    std::uint64_t file_size = 0;
    if (file) {
        auto size = file->size();
        if (!size) return Prepared{std::unexpected(error_text(size.error()))};
        file_size = *size;
        // Compressed small enough for codes after all: held in memory like any other such pack.
        if (file_size <= request.largest_in_memory) {
            // read_all is bounded by the same limit, which the size check just above has shown the
            // file to meet.
            auto bytes = file->read_all(request.largest_in_memory);
            if (!bytes) return Prepared{std::unexpected(error_text(bytes.error()))};
            packed->pack.bytes = std::move(*bytes);
            // After this reset, every later step treats the pack as in memory: the description
            // comes from the bytes, the preview from the pack, and the payload is set.
            file.reset();
        }
    }
    PreparedSend send;
    // A spool pack is described from its manifest and the file's length, because its bytes are not
    // loaded. An in-memory pack uses the overload that can also add a text snippet.
    send.description = file ? describe_pack(packed->pack.manifest, file_size, packed->title, packed->file_count,
                                            packed->skipped_count, request.raised_cap)
                            : describe_pack(packed->pack, packed->title, packed->file_count, packed->skipped_count,
                                            request.raised_cap);
    send.description.renamed_count = packed->renamed.size();
    // Only Unreadable skips are named; other skips count in skipped_count but are not listed. A
    // folder gets a trailing slash, so "docs" appears as "docs/".
    for (const pack::SkippedEntry& entry : packed->skipped) {
        if (entry.reason == pack::SkipReason::Unreadable)
            send.description.unreadable.push_back(entry.is_folder ? entry.path + "/" : entry.path);
    }
    // A single path gets no picked list.
    if (request.paths.size() > 1) send.description.picked = picked_paths(request.paths);
    // The photo offer and the single-file preview apply only when one path was packed as a File.
    // Anything else gets the first-picture preview, and only when the pack is in memory.
    if (request.paths.size() == 1 && packed->pack.manifest.kind == pack::PayloadKind::File) {
        const std::filesystem::path& path = request.paths.front();
        if (request.large_photos != app::LargePhotos::Original)
            send.photo = make_photo_offer(path, request.large_photo_kb);
        if (send.photo) {
            send.description.is_photo = true;
            send.description.preview =
                std::make_shared<const RgbaImage>(media::fit_rgba(*send.photo->image, kPreviewSide));
        } else if (file) {
            // The pack is not in memory: a picture's preview comes from the picked file itself.
            if (is_shrinkable_photo_name(path.filename().string()))
                send.description.preview = picture_file_preview(path);
        } else if (auto contents = pack::read_pack(packed->pack.bytes)) {
            // For a single in-memory file the whole payload is that file's bytes, so it is passed
            // as it is.
            send.description.preview = picture_preview(contents->payload);
        }
    } else if (!file) {
        // Several files or a folder: the first picture among them, beside their names.
        send.description.preview = first_picture_preview(packed->pack.bytes);
    }
    // Exactly one of pack_file and payload is set, which is what PreparedSend::in_file and size()
    // rely on.
    if (file) {
        send.pack_file = std::make_shared<const SpoolFile>(std::move(*file));
    } else {
        send.payload = std::move(packed->pack.bytes);
    }
    return Prepared{std::move(send)};
}

Prepared prepare_text_job(PrepareTextRequest request) {
    // text_kind picks the payload kind from the text itself.
    const pack::PayloadKind kind = pack::text_kind(request.text);
    const ByteView text(reinterpret_cast<const std::uint8_t*>(request.text.data()), request.text.size());
    auto packed = pack::pack_text(kind, text);
    if (!packed) return Prepared{std::unexpected(error_text(packed.error()))};
    PreparedSend send;
    // A paste is always titled "Paste", with one file and nothing skipped. raised_cap is passed as
    // false, so it is checked against the normal codes limit.
    send.description = describe_pack(*packed, "Paste", 1, 0, false);
    // This replaces the snippet describe_pack read back from the pack with the pasted text, cut at
    // kSnippetBytes.
    send.description.text_snippet = utf8::lossy(std::string_view(request.text).substr(0, kSnippetBytes));
    send.payload = std::move(packed->bytes);
    return Prepared{std::move(send)};
}

LockDone lock_job(LockRequest request) {
    auto sealed = glint::lock::lock_payload(request.payload, request.password);
    // request.next goes back with both outcomes, so the window learns whether paper or codes
    // follow the lock.
    if (!sealed) return LockDone{std::unexpected(error_text(sealed.error())), request.next};
    return LockDone{std::move(*sealed), request.next};
}

UnlockDone unlock_job(const UnlockRequest& request) {
    // A missing envelope fails without calling into the lock library.
    if (!request.envelope) return UnlockDone{std::unexpected("Nothing to unlock.")};
    auto opened = glint::lock::unlock_payload(*request.envelope, request.password);
    // A wrong password gets its own fixed message; every other unlock error uses error_text.
    if (!opened && opened.error().kind() == CoreError::Kind::WrongPassword) {
        return UnlockDone{std::unexpected(kWrongPasswordText)};
    }
    if (!opened) return UnlockDone{std::unexpected(error_text(opened.error()))};
    return UnlockDone{std::move(*opened)};
}

PaperDone paper_job(PaperRequest request) {
    // An unprotected page is described from the very bytes it carries.
    const ByteView plain = request.protected_payload ? ByteView(request.plain_pack) : ByteView(request.payload);
    // A protected page carries the locked payload but is described from the plain pack.
    auto saved =
        glint::paper::save_paper_page(request.payload, plain, request.title, request.letter, request.downloads_dir);
    // Paper errors are worded through plain_words, not through error_text as in the other jobs.
    if (!saved) return PaperDone{std::unexpected(app::plain_words(saved.error())), request.protected_payload};
    return PaperDone{std::move(saved->path), request.protected_payload};
}

// Runs on the window thread as a receive completes: only the manifest is
// read here; the recording job checks and unpacks the whole pack.
Outcome<PackSummary> summarise_pack(ByteView bytes) {
    auto manifest = glint::pack::read_pack_manifest(bytes);
    if (!manifest) return std::unexpected(app::plain_words(manifest.error()));
    return app::summarise_manifest(*manifest);
}

Outcome<PackSummary> summarise_pack_file(const SpoolFile& file) {
    // A pack held in a spool file is opened through that file and summarised from its manifest in
    // the same way.
    auto pack = glint::pack::open_pack_file(file);
    if (!pack) return std::unexpected(app::plain_words(pack.error()));
    return app::summarise_manifest(pack->manifest);
}

}  // namespace

// raised_cap is passed to the codes library's cap unchanged.
std::uint64_t codes_size_limit(bool raised_cap) { return codes::light_payload_cap(raised_cap); }

// total_size is the manifest's uncompressed length, while packed_size is what travels; fits_codes
// compares the packed size with the cap.
SendDescription describe_pack(const pack::Manifest& manifest, std::uint64_t packed_size, std::string title,
                              std::uint64_t file_count, std::uint64_t skipped_count, bool raised_cap) {
    SendDescription d;
    d.title = std::move(title);
    d.kind = std::string(pack::payload_kind_name(manifest.kind));
    d.file_count = file_count;
    d.total_size = manifest.uncompressed_len;
    d.packed_size = packed_size;
    d.skipped_count = skipped_count;
    // names therefore holds at most eight entries.
    for (std::size_t i = 0; i < std::min(kListedNames, manifest.entries.size()); ++i) {
        d.names.push_back(NamedSize{manifest.entries[i].path, manifest.entries[i].size});
    }
    d.fingerprint = pack::pack_fingerprint(manifest);
    d.fits_codes = d.packed_size <= codes_size_limit(raised_cap);
    // The estimate never drops below 0.2 s. A 1 MiB pack gives 1 / 25 = 0.04, which is raised to
    // 0.2.
    d.wifi_estimate_seconds = std::max(0.2, static_cast<double>(d.packed_size) / kWifiBytesPerSecond);
    return d;
}

SendDescription describe_pack(const pack::BuiltPack& pack, std::string title, std::uint64_t file_count,
                              std::uint64_t skipped_count, bool raised_cap) {
    const pack::Manifest& manifest = pack.manifest;
    SendDescription d =
        describe_pack(manifest, pack.bytes.size(), std::move(title), file_count, skipped_count, raised_cap);
    // The snippet is always empty at this point, since the other overload never sets it. A pack
    // that fails to read leaves it empty without failing the description.
    if (pack::is_text_kind(manifest.kind) && d.text_snippet.empty()) {
        if (auto contents = glint::pack::read_pack(pack.bytes)) {
            // The cut is in bytes: a 5000-byte text keeps its first 1200 bytes before utf8::lossy.
            const std::string_view text(reinterpret_cast<const char*>(contents->payload.data()),
                                        std::min(contents->payload.size(), kSnippetBytes));
            d.text_snippet = utf8::lossy(text);
        }
    }
    return d;
}

// Every job thread gets the same name.
void spawn_job_thread(std::function<void()> work) { spawn_named_thread("glint-job", std::move(work)); }

// JobRunner uses jobs.spawn when it is set, so the threads made by spawn_job_thread are the
// default for both start and spawn.
Jobs standard_jobs(const std::filesystem::path& config_dir) {
    Jobs jobs;
    jobs.prepare_paths = prepare_paths_job;
    jobs.prepare_text = prepare_text_job;
    jobs.lock = lock_job;
    jobs.paper = paper_job;
    jobs.unlock = unlock_job;
    jobs.photo_shrink = [](const PhotoShrinkRequest& request) {
        // The photo job sets its request's generation itself, and JobRunner::start stamps the same
        // value again.
        return PhotoDone{request.generation,
                         make_smaller_photo_pack(request.candidate, request.size_index, request.quality_index)};
    };
    jobs.read_pack = summarise_pack;
    jobs.read_pack_file = summarise_pack_file;
    // add_recent_jobs fills in the recent store's job entries for config_dir.
    add_recent_jobs(jobs, config_dir);
    jobs.wifi = standard_wifi_workers();
    // This is set after standard_wifi_workers, so the config folder replaces whatever folder that
    // function chose.
    jobs.wifi.kept_copies_folder = config_dir;
    jobs.spawn = spawn_job_thread;
    return jobs;
}

}  // namespace glint::desktop
