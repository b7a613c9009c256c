/*
 * Writes a pack to a file descriptor. Each file is sized from its metadata and laid end to end in
 * a plan. Small totals go to the in-memory packer; larger ones are streamed from the files, either
 * through a zstd frame spooled to a separate file and copied in after the header, or stored as
 * they are. Files are read again while streaming, and a file whose size no longer matches the plan
 * fails the pack. On the streamed paths the manifest's digest is taken over the uncompressed
 * bytes.
 */
#include "glint/pack/pack_file_writer.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include <fmt/format.h>

#include "glint/base/byte_order.hpp"
#include "glint/base/descriptor.hpp"
#include "glint/base/hash.hpp"
#include "glint/base/posix_io.hpp"
#include "glint/base/spool_file.hpp"
#include "glint/pack/manifest_json.hpp"
#include "pack/compression.hpp"

namespace glint::pack {

namespace {

constexpr std::size_t kPiece = 1 << 20;
using Sink = std::function<Result<void>(ByteView)>;

// The layout fixed before any file's bytes are read: entries with their offsets, the empty
// folders, and the payload's total length.
struct Planned {
    std::vector<PackEntry> entries;
    std::vector<std::string> empty_folders;
    std::uint64_t total = 0;
};

// Sizes from the files' metadata (links not followed), entries laid end to end.
Result<Planned> plan_entries(const GatheredFiles& gathered, const PackOptions& options) {
    Planned plan;
    EntryNames names;
    // entries[i] belongs to files[i], a pairing stream_files and read_payload_range rely on. Sizes
    // 10, 0 and 5 give offsets 0, 10 and 10 and a total of 15; anything not a regular file gets
    // size 0.
    for (std::size_t i = 0; i < gathered.files.size(); ++i) {
        struct stat info {};
        if (::lstat(gathered.files[i].c_str(), &info) != 0) return fail(CoreError::io_errno(errno));
        // A symbolic link among the files is refused rather than packed or followed.
        if (S_ISLNK(info.st_mode)) return fail(CoreError::symlink_escape(gathered.files[i].string()));
        const std::uint64_t size = S_ISREG(info.st_mode) ? static_cast<std::uint64_t>(info.st_size) : 0;
        auto wanted = gathered.entry_path(i);
        if (!wanted) return fail(wanted.error());
        auto path = names.claim(*wanted);
        if (!path) return fail(path.error());
        PackEntry entry{.path = std::move(*path), .size = size, .offset = plan.total};
        take_file_metadata(gathered.files[i], entry);
        plan.entries.push_back(std::move(entry));
        plan.total += size;
        // The ceiling is checked after each file, so a huge set fails at the first file that
        // crosses it.
        if (plan.total > kMaxPayloadLen) return fail(CoreError::payload_exceeds_cap(plan.total, kMaxPayloadLen));
    }
    if (options.cap && plan.total > *options.cap) return fail(CoreError::payload_exceeds_cap(plan.total, *options.cap));
    // Empty folders are claimed through the same names, after all files.
    auto folders = claim_empty_folders(gathered, names);
    if (!folders) return fail(folders.error());
    plan.empty_folders = std::move(*folders);
    // The names that claim altered are handed back through gathered.renamed when it is set.
    if (gathered.renamed != nullptr) *gathered.renamed = names.renamed();
    return plan;
}

Result<Descriptor> open_source(const std::filesystem::path& path) {
    // O_NOFOLLOW makes a link in place of the file fail with ELOOP, reported as a link escape.
    // O_NONBLOCK keeps an open on a FIFO from waiting for a writer.
    Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
    if (!file.valid()) {
        if (errno == ELOOP) return fail(CoreError::symlink_escape(path.string()));
        return fail(CoreError::io(fmt::format("{}: {}", path.string(), std::strerror(errno))));
    }
    return file;
}

CoreError changed(const std::filesystem::path& path) {
    return CoreError::io(fmt::format("{} changed while it was packed", path.string()));
}

// Every file's bytes in order, exactly the planned sizes, in pieces of at most 1 MiB.
Result<void> stream_files(const GatheredFiles& gathered, const Planned& plan, const Sink& sink) {
    Bytes piece(kPiece);
    for (std::size_t i = 0; i < gathered.files.size(); ++i) {
        auto file = open_source(gathered.files[i]);
        if (!file) return fail(file.error());
        // Each file is read until a read returns nothing. With a planned size of 3, a file now 5
        // bytes long returns 4 and fails at once. One now 2 bytes long returns 2, then 0 with 1
        // left, and fails after the loop.
        std::uint64_t left = plan.entries[i].size;
        for (;;) {
            // One byte more than expected tells a file that grew.
            const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), left + 1));
            auto got = read_fully(file->get(), piece.data(), want);
            if (!got) return fail(got.error());
            if (*got > left) return fail(changed(gathered.files[i]));
            if (*got == 0) break;
            if (auto taken = sink(ByteView(piece.data(), *got)); !taken) return taken;
            left -= *got;
        }
        if (left != 0) return fail(changed(gathered.files[i]));
    }
    return {};
}

// The bytes at `offset` of the payload made of the files end to end.
Result<void> read_payload_range(const GatheredFiles& gathered, const Planned& plan, std::uint64_t offset,
                                std::span<std::uint8_t> out) {
    // Entries are ordered and contiguous, so the first one not skipped starts at or before offset
    // and `within` cannot wrap. A range spanning files takes the tail of one and the head of the
    // next, reopening each file per call.
    for (std::size_t i = 0; i < plan.entries.size() && !out.empty(); ++i) {
        const PackEntry& entry = plan.entries[i];
        if (offset >= entry.offset + entry.size) continue;
        const std::uint64_t within = offset - entry.offset;
        const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), entry.size - within));
        auto file = open_source(gathered.files[i]);
        if (!file) return fail(file.error());
        const auto got = repeat_until_done(take, [&](std::size_t done) {
            return ::pread(file->get(), out.data() + done, take - done, static_cast<off_t>(within + done));
        });
        if (!got) return fail(got.error());
        // Fewer bytes than planned means the file shrank since it was planned.
        if (*got < take) return fail(changed(gathered.files[i]));
        out = out.subspan(take);
        offset += take;
    }
    return {};
}

// The codec rule of choose_codec, up to the trial compression: whether to try zstd.
Result<bool> wants_compression(const GatheredFiles& gathered, const Planned& plan, CompressionMode mode) {
    // In Auto mode, an empty payload or one made only of names known to be incompressible skips
    // the trial. Otherwise the sampled ranges are read into one buffer and judged by
    // sample_saves_enough.
    if (mode == CompressionMode::Never) return false;
    if (mode == CompressionMode::Always) return true;
    if (plan.total == 0) return false;
    if (!plan.entries.empty() &&
        std::ranges::all_of(plan.entries, [](const PackEntry& e) { return is_incompressible_name(e.path); }))
        return false;
    Bytes sample;
    for (const SampleRange& range : probe_sample_ranges(plan.total)) {
        const std::size_t at = sample.size();
        sample.resize(at + range.length);
        auto read = read_payload_range(gathered, plan, range.offset, std::span(sample.data() + at, range.length));
        if (!read) return fail(read.error());
    }
    return sample_saves_enough(sample);
}

// The head holds four magic bytes, version 1 at byte 4 and the codec flag at byte 5 (1 for zstd).
// The manifest's length follows as 4 little-endian bytes at byte 8, then the JSON; other header
// bytes stay zero.
Bytes pack_head(Codec codec, const std::string& json) {
    Bytes head(kPackHeaderLen + json.size());
    std::memcpy(head.data(), "GPPK", 4);
    head[4] = 1;
    head[5] = codec == Codec::Zstd ? 1 : 0;
    byte_order::store_le(head.data() + 8, json.size(), 4);
    std::memcpy(head.data() + kPackHeaderLen, json.data(), json.size());
    return head;
}

Result<std::string> manifest_text(const Manifest& manifest) {
    auto json = manifest_to_json(manifest);
    if (!json) return fail(json.error());
    // The header keeps the manifest's length in 4 bytes, so longer JSON cannot be described.
    if (json->size() > std::numeric_limits<std::uint32_t>::max())
        return fail(CoreError::invalid_pack("manifest too large"));
    return std::move(*json);
}

Result<void> write_at(int out, std::uint64_t offset, ByteView bytes) {
    const auto put = repeat_until_done(bytes.size(), [&](std::size_t done) {
        return ::pwrite(out, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
    });
    if (!put) return fail(put.error());
    // A write that stopped short of the whole range is reported as out of space.
    if (*put < bytes.size()) return fail(CoreError::io_errno(ENOSPC));
    return {};
}

// Stored as it is: room for the manifest first (the digest has a fixed
// length), the files after it, then the manifest with the digest.
Result<void> write_plain(int out, const GatheredFiles& gathered, const Planned& plan, Manifest& manifest) {
    manifest.codec = Codec::None;
    manifest.payload_len = plan.total;
    // The placeholder has the hex digest's 64 characters, so the final manifest keeps the same
    // length and the files written after it stay where the header says.
    manifest.hash_blake3 = std::string(64, '0');
    auto json = manifest_text(manifest);
    if (!json) return fail(json.error());
    const Bytes head = pack_head(Codec::None, *json);
    if (auto put = write_at(out, 0, head); !put) return put;
    Blake3Hasher hasher;
    std::uint64_t at = head.size();
    const auto streamed = stream_files(gathered, plan, [&](ByteView piece) -> Result<void> {
        hasher.update(piece);
        if (auto put = write_at(out, at, piece); !put) return put;
        at += piece.size();
        return {};
    });
    if (!streamed) return streamed;
    manifest.hash_blake3 = to_hex(hasher.finalize());
    json = manifest_text(manifest);
    if (!json) return fail(json.error());
    // Only the JSON is rewritten; the header already carries its unchanged length.
    return write_at(out, kPackHeaderLen, as_bytes(*json));
}

// A compressed payload spooled aside: its file, its compressed length, and the digest of the
// uncompressed bytes that went in.
struct Frame {
    SpoolFile spool;
    std::uint64_t length = 0;
    Digest digest{};
};

Result<Frame> compress_files(const GatheredFiles& gathered, const Planned& plan,
                             const std::filesystem::path& spool_folder) {
    auto spool = SpoolFile::create(spool_folder);
    if (!spool) return fail(spool.error());
    // The stream is started with the planned total; stream_files fails if the files no longer add
    // up to it.
    auto stream = FrameStream::start(plan.total);
    if (!stream) return fail(stream.error());
    Frame frame{std::move(*spool)};
    const Sink to_spool = [&](ByteView bytes) -> Result<void> {
        if (auto put = frame.spool.write_at(frame.length, bytes); !put) return put;
        frame.length += bytes.size();
        return {};
    };
    Blake3Hasher hasher;
    const auto streamed = stream_files(gathered, plan, [&](ByteView piece) -> Result<void> {
        hasher.update(piece);
        return stream->update(piece, to_spool);
    });
    if (!streamed) return fail(streamed.error());
    if (auto finished = stream->finish(to_spool); !finished) return fail(finished.error());
    frame.digest = hasher.finalize();
    return frame;
}

Result<BuiltPack> write_pack(int out, const GatheredFiles& gathered, const PackOptions& options,
                             const std::filesystem::path& spool_folder) {
    auto plan = plan_entries(gathered, options);
    if (!plan) return fail(plan.error());
    Manifest manifest{
        .kind = gathered.kind,
        .name = gathered.name,
        .uncompressed_len = plan->total,
        .entries = plan->entries,
        .empty_folders = plan->empty_folders,
    };

    auto compress = wants_compression(gathered, *plan, options.compression);
    if (!compress) return fail(compress.error());
    if (*compress) {
        auto frame = compress_files(gathered, *plan, spool_folder);
        if (!frame) return fail(frame.error());
        // Auto keeps the frame only when it is shorter than the payload.
        if (options.compression == CompressionMode::Always || frame->length < plan->total) {
            manifest.codec = Codec::Zstd;
            manifest.payload_len = frame->length;
            manifest.hash_blake3 = to_hex(frame->digest);
            auto json = manifest_text(manifest);
            if (!json) return fail(json.error());
            if (auto put = write_at(out, 0, pack_head(Codec::Zstd, *json)); !put) return fail(put.error());
            // The seek leaves out's position just past the manifest, where the frame is copied.
            if (::lseek(out, static_cast<off_t>(kPackHeaderLen + json->size()), SEEK_SET) < 0)
                return fail(CoreError::io_errno(errno));
            if (auto copied = copy_range(frame->spool.fd(), 0, out, frame->length); !copied)
                return fail(copied.error());
            return BuiltPack{{}, std::move(manifest)};
        }
    }
    // Reached when no trial is made, or when Auto finds the frame at least as long as the payload.
    // In that case the frame is dropped and the files are read again and stored as they are.
    if (auto written = write_plain(out, gathered, *plan, manifest); !written) return fail(written.error());
    return BuiltPack{{}, std::move(manifest)};
}

}  // namespace

// The maker writes to `out`, which must stay open while it is used. Entries are planned here only
// to learn the total, and are planned again by whichever path is chosen.
PackMaker pack_into_file(int out, std::filesystem::path spool_folder) {
    return [out, spool_folder = std::move(spool_folder)](const GatheredFiles& gathered,
                                                         const PackOptions& options) -> Result<BuiltPack> {
        auto total = plan_entries(gathered, options);
        if (!total) return fail(total.error());
        // Small payloads take the in-memory path and its strong setting.
        if (total->total <= kLargePayloadThreshold) {
            auto built = pack_in_memory()(gathered, options);
            if (!built) return fail(built.error());
            // The in-memory pack is written whole at offset 0.
            if (auto put = write_at(out, 0, built->bytes); !put) return fail(put.error());
            return BuiltPack{{}, std::move(built->manifest)};
        }
        return write_pack(out, gathered, options, spool_folder);
    };
}

}  // namespace glint::pack
