#include "state/jobs.hpp"

#include <algorithm>
#include <exception>
#include <memory>
#include <system_error>
#include <thread>

#include "glint/base/utf8_text.hpp"
#include "glint/lock/envelope.hpp"
#include "glint/pack/folder_walk.hpp"
#include "glint/pack/pack.hpp"
#include "glint/pack/pack_path.hpp"
#include "glint/pack/pack_selection.hpp"
#include "glint/pack/text_kind.hpp"
#include "glint/paper/save_paper_page.hpp"
#include "glint/media/picture_rgba.hpp"
#include "state/photo_copy.hpp"
#include "state/recent_jobs.hpp"
#include "state/text_format.hpp"

namespace glint::desktop {

namespace {

constexpr std::uint64_t kMib = 1024 * 1024;
constexpr double kWifiBytesPerSecond = 25.0 * kMib;
constexpr std::size_t kSnippetBytes = 1200;
constexpr std::size_t kListedNames = 8;
constexpr const char* kWrongPasswordText = "Wrong password. Passwords are case sensitive.";

std::string error_text(const CoreError& error) { return capitalize_first(error.message()); }

Prepared prepare_paths_job(PreparePathsRequest request) {
    pack::Selection selection{request.paths, request.single_is_folder,
                              pack::Exclusions::saved_names(request.extra_excludes)};
    auto packed = pack::pack_selection(selection);
    if (!packed) return Prepared{std::unexpected(error_text(packed.error()))};
    PreparedSend send;
    send.description = describe_pack(packed->pack, packed->title, packed->file_count, packed->skipped_count,
                                     request.raised_cap);
    send.description.renamed_count = packed->renamed_count;
    if (request.paths.size() == 1 && packed->pack.manifest.kind == pack::PayloadKind::File) {
        const std::filesystem::path& file = request.paths.front();
        if (request.large_photos != "original") send.photo = make_photo_offer(file, request.large_photo_kb);
        if (send.photo) {
            send.description.is_photo = true;
            send.description.preview = std::make_shared<const RgbaImage>(media::fit_rgba(*send.photo->image, kPreviewSide));
        } else if (auto contents = pack::read_pack(packed->pack.bytes)) {
            send.description.preview = picture_preview(contents->payload);
        }
    }
    send.payload = std::move(packed->pack.bytes);
    return Prepared{std::move(send)};
}

Prepared prepare_text_job(PrepareTextRequest request) {
    const pack::PayloadKind kind = pack::text_kind(request.text);
    const ByteView text(reinterpret_cast<const std::uint8_t*>(request.text.data()), request.text.size());
    auto packed = pack::pack_text(kind, text);
    if (!packed) return Prepared{std::unexpected(error_text(packed.error()))};
    PreparedSend send;
    send.description = describe_pack(*packed, "Paste", 1, 0, false);
    send.description.text_snippet = utf8::lossy(std::string_view(request.text).substr(0, kSnippetBytes));
    send.payload = std::move(packed->bytes);
    return Prepared{std::move(send)};
}

LockDone lock_job(LockRequest request) {
    auto sealed = glint::lock::lock_payload(request.payload, request.password);
    if (!sealed) return LockDone{std::unexpected(error_text(sealed.error())), request.next};
    return LockDone{std::move(*sealed), request.next};
}

UnlockDone unlock_job(UnlockRequest request) {
    if (!request.envelope) return UnlockDone{std::unexpected("Nothing to unlock.")};
    auto opened = glint::lock::unlock_payload(*request.envelope, request.password);
    if (!opened && opened.error().kind() == CoreError::Kind::WrongPassword) {
        return UnlockDone{std::unexpected(kWrongPasswordText)};
    }
    if (!opened) return UnlockDone{std::unexpected(error_text(opened.error()))};
    return UnlockDone{std::move(*opened)};
}

PaperDone paper_job(PaperRequest request) {
    // An unprotected page is described from the very bytes it carries.
    const ByteView plain = request.protected_payload ? ByteView(request.plain_pack) : ByteView(request.payload);
    auto saved = glint::paper::save_paper_page(request.payload, plain, request.title, request.letter,
                                        request.downloads_dir);
    if (!saved) return PaperDone{std::unexpected(saved.error().message()), request.protected_payload};
    return PaperDone{std::move(saved->path), request.protected_payload};
}

// Runs on the window thread as a receive completes: only the manifest is
// read here; the recording job checks and unpacks the whole pack.
Outcome<PackSummary> summarise_pack(ByteView bytes) {
    auto manifest = glint::pack::read_pack_manifest(bytes);
    if (!manifest) return std::unexpected(manifest.error().message());
    return app::summarise_manifest(*manifest);
}

}  // namespace

std::uint64_t codes_size_limit(bool raised_cap) { return (raised_cap ? 128 : 32) * kMib; }

SendDescription describe_pack(const pack::BuiltPack& pack, std::string title, std::uint64_t file_count,
                              std::uint64_t skipped_count, bool raised_cap) {
    const pack::Manifest& manifest = pack.manifest;
    SendDescription d;
    d.title = std::move(title);
    d.kind = std::string(pack::payload_kind_name(manifest.kind));
    d.file_count = file_count;
    d.total_size = manifest.uncompressed_len;
    d.packed_size = pack.bytes.size();
    d.skipped_count = skipped_count;
    for (std::size_t i = 0; i < std::min(kListedNames, manifest.entries.size()); ++i) {
        d.names.push_back(NamedSize{manifest.entries[i].path, manifest.entries[i].size});
    }
    d.fingerprint = manifest.hash_blake3;
    d.fits_codes = d.packed_size <= codes_size_limit(raised_cap);
    d.wifi_estimate_seconds = std::max(0.2, static_cast<double>(d.packed_size) / kWifiBytesPerSecond);
    if (pack::is_text_kind(manifest.kind) && d.text_snippet.empty()) {
        if (auto contents = glint::pack::read_pack(pack.bytes)) {
            const std::string_view text(reinterpret_cast<const char*>(contents->payload.data()),
                                        std::min(contents->payload.size(), kSnippetBytes));
            d.text_snippet = utf8::lossy(text);
        }
    }
    return d;
}

void spawn_thread(std::function<void()> work) {
    try {
        std::thread(std::move(work)).detach();
    } catch (const std::system_error&) {
        // Without threads the program cannot do its work at all.
        std::terminate();
    }
}

Jobs standard_jobs(std::filesystem::path config_dir) {
    Jobs jobs;
    jobs.prepare_paths = prepare_paths_job;
    jobs.prepare_text = prepare_text_job;
    jobs.lock = lock_job;
    jobs.paper = paper_job;
    jobs.unlock = unlock_job;
    jobs.photo_shrink = [](PhotoShrinkRequest request) {
        return PhotoDone{request.generation,
                         make_smaller_photo_pack(request.candidate, request.size_index, request.quality_index)};
    };
    jobs.read_pack = summarise_pack;
    add_recent_jobs(jobs, config_dir);
    jobs.wifi = standard_wifi_workers();
    jobs.spawn = spawn_thread;
    return jobs;
}

}  // namespace glint::desktop
