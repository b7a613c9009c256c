/*
 * Reads packs held in a SpoolFile without loading the payload whole. open_pack_file checks the
 * header and manifest and records where the stored payload starts. stream_payload then reads that
 * payload, decoding zstd frames when the manifest says so, hashes it and hands it to a sink piece
 * by piece, checking the digest only after the last piece. check_pack_file, read_payload and
 * unpack_file_to_dir each open the pack first and then stream it. PassingDigest hashes a stored
 * payload while the pack arrives, so unpacking can skip a second read.
 */
#include "glint/pack/pack_file.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>

#include "glint/base/byte_order.hpp"
#include "glint/base/hash.hpp"
#include "glint/pack/entry_ranges.hpp"
#include "glint/pack/manifest_json.hpp"
#include "glint/pack/memory_budget.hpp"
#include "glint/pack/unpack.hpp"
#include "pack/compression.hpp"
#include "pack/pack_checks.hpp"
#include "pack/unpack_entries.hpp"

namespace glint::pack {

namespace {

constexpr std::size_t kPiece = 1 << 20;
// The longest Zstandard frame header.
constexpr std::size_t kFrameHeaderMax = 18;

// Copies `length` bytes from pack.stored_offset into the sink through one reused buffer. A 2.5 MiB
// payload goes out as pieces of 1, 1 and 0.5 MiB, and a zero length reads nothing. The first
// failed read or sink call is returned.
Result<void> stream_stored(const PackFile& pack, std::uint64_t length, const PayloadSink& sink) {
    Bytes piece(std::min<std::uint64_t>(kPiece, length));
    for (std::uint64_t done = 0; done < length;) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), length - done));
        const std::span<std::uint8_t> part(piece.data(), want);
        if (auto read = pack.file->read_at(pack.stored_offset + done, part); !read) return read;
        if (auto taken = sink(part); !taken) return taken;
        done += want;
    }
    return {};
}

// Decodes the stored frames as read_pack does (see decode_frames), reading
// them from the file and handing the output on piece by piece.
Result<void> stream_decompressed(const PackFile& pack, const PayloadSink& sink) {
    const std::uint64_t stored_len = pack.manifest.payload_len;
    const std::uint64_t length = pack.manifest.uncompressed_len;
    std::array<std::uint8_t, kFrameHeaderMax> head{};
    const std::size_t head_len = static_cast<std::size_t>(std::min<std::uint64_t>(head.size(), stored_len));
    if (auto read = pack.file->read_at(pack.stored_offset, std::span(head.data(), head_len)); !read) return read;
    // Only the first bytes are read to find the declared size, so a wrong size fails before
    // anything is decoded or handed on.
    auto announced = frame_content_size(ByteView(head.data(), head_len));
    if (!announced) return fail(announced.error());
    // A frame need not record its size; one that does must say `length`.
    if (*announced && **announced != length) return fail(CoreError::invalid_pack("decompress size mismatch"));

    // The decoder's window stays within its default 128 MiB, so that memory
    // does not follow the sender's choice.
    Bytes in(static_cast<std::size_t>(std::min<std::uint64_t>(kDecodeStep, stored_len)));
    // Both buffers are reused at every step, so the sink must use or copy each piece before it
    // returns.
    Bytes out(static_cast<std::size_t>(std::min<std::uint64_t>(kDecodeStep, length)));
    const auto produced = decode_frames(
        stored_len, length, /*any_window=*/false,
        [&](std::uint64_t offset, std::size_t size) -> Result<ByteView> {
            // The view handed back points into `in` and holds only until decode_frames asks for
            // the next range.
            const std::span<std::uint8_t> part(in.data(), size);
            if (auto read = pack.file->read_at(pack.stored_offset + offset, part); !read) return fail(read.error());
            return ByteView(part);
        },
        DecodeTarget{
            .window = [&](std::size_t size) { return std::span<std::uint8_t>(out.data(), size); },
            .filled = [&](std::size_t count) { return sink(ByteView(out.data(), count)); },
        });
    if (!produced) return fail(produced.error());
    // This also catches frames that declare no size: the total handed to the sink must equal the
    // manifest's uncompressed length.
    if (*produced != length) return fail(CoreError::invalid_pack("decompress size mismatch"));
    return {};
}

// The nearest folder that exists at or above `path`, for a spool file on the
// destination's own file system.
std::filesystem::path existing_folder_at_or_above(std::filesystem::path path) {
    std::error_code error;
    // For /a/b/c where only /a exists, /a/b/c and /a/b are passed over and /a is returned. The
    // walk stops at the root. A relative path that runs out, like x/y with neither existing, falls
    // back to the current folder.
    while (!path.empty() && !std::filesystem::is_directory(path, error)) {
        if (!path.has_relative_path()) break;
        path = path.parent_path();
    }
    return path.empty() ? std::filesystem::current_path(error) : path;
}

// The payload is written once to the spool and again as entries copied out of it. A 1 GiB payload
// whose entries total 1 GiB therefore needs 2 GiB free.
Result<void> check_room_to_unpack(const SpoolFile& beside, const Manifest& manifest) {
    if (auto ranges = check_entry_ranges(manifest.entries, manifest.uncompressed_len); !ranges) return ranges;
    std::uint64_t needed = manifest.uncompressed_len;
    for (const PackEntry& entry : manifest.entries) needed += entry.size;  // ranges checked: no overflow
    const auto room = beside.free_space();
    if (!room) return {};  // unknown: the writes will tell
    if (needed > *room) return fail(CoreError::io_errno(ENOSPC));
    return {};
}

}  // namespace

// Reads only the header and the manifest. The result keeps the address of `file`, which must
// outlive it.
Result<PackFile> open_pack_file(const SpoolFile& file) {
    const auto pack_len = file.size();
    if (!pack_len) return fail(pack_len.error());
    std::array<std::uint8_t, kPackHeaderLen> head{};
    const std::size_t head_len = static_cast<std::size_t>(std::min<std::uint64_t>(head.size(), *pack_len));
    if (auto read = file.read_at(0, std::span(head.data(), head_len)); !read) return fail(read.error());
    auto header = read_pack_header(ByteView(head.data(), head_len), *pack_len);
    if (!header) return fail(header.error());

    // The manifest is held in memory; its length comes from the file, so it
    // is refused when it could not be held rather than claimed blindly.
    const std::uint64_t room = available_memory() / 4;
    // With 8 GiB available the manifest may be at most 2 GiB; a longer one fails before anything
    // is allocated.
    if (header->manifest_len > room) return fail(CoreError::payload_exceeds_cap(header->manifest_len, room));
    auto json = allocate_bytes(header->manifest_len);
    if (!json) return fail(json.error());
    if (auto read = file.read_at(kPackHeaderLen, *json); !read) return fail(read.error());
    auto manifest = manifest_from_json(as_text(*json));
    if (!manifest) return fail(manifest.error());

    // Every byte from the manifest's end to the file's end is the stored payload that
    // check_manifest_fits weighs against the manifest.
    const std::uint64_t stored_offset = kPackHeaderLen + header->manifest_len;
    if (auto fits = check_manifest_fits(*manifest, *header, *pack_len - stored_offset); !fits)
        return fail(fits.error());
    return PackFile{&file, std::move(*manifest), stored_offset};
}

// The sink sees each piece before the digest is known, so what it received stays unverified until
// this returns success. Both paths hash through the same wrapper after decoding, so the digest
// covers the uncompressed bytes.
Result<void> stream_payload(const PackFile& pack, const PayloadSink& sink) {
    Blake3Hasher hasher;
    const PayloadSink hashing = [&](ByteView piece) -> Result<void> {
        hasher.update(piece);
        return sink(piece);
    };
    if (pack.manifest.codec == Codec::Zstd) {
        if (auto streamed = stream_decompressed(pack, hashing); !streamed) return streamed;
    } else {
        // A stored payload is its own uncompressed form, so both lengths must match before any
        // byte is read.
        if (pack.manifest.payload_len != pack.manifest.uncompressed_len)
            return fail(CoreError::invalid_pack("uncompressed length mismatch"));
        if (auto streamed = stream_stored(pack, pack.manifest.payload_len, hashing); !streamed) return streamed;
    }
    return check_payload_digest(pack.manifest, hasher.finalize());
}

// Decodes and hashes every byte, discards them, and keeps only the manifest.
Result<Manifest> check_pack_file(const SpoolFile& file) {
    auto pack = open_pack_file(file);
    if (!pack) return fail(pack.error());
    if (auto checked = stream_payload(*pack, [](ByteView) -> Result<void> { return {}; }); !checked)
        return fail(checked.error());
    return std::move(pack->manifest);
}

Result<Bytes> read_payload(const PackFile& pack, std::uint64_t limit) {
    const std::uint64_t length = pack.manifest.uncompressed_len;
    if (length > limit) return fail(CoreError::payload_exceeds_cap(length, limit));
    Bytes payload;
    if (auto room = reserve_bytes(payload, length); !room) return fail(room.error());
    const auto appended = stream_payload(pack, [&](ByteView piece) -> Result<void> {
        // More bytes than were reserved count as a size mismatch, so the buffer never reallocates
        // while appending.
        if (piece.size() > payload.capacity() - payload.size())
            return fail(CoreError::invalid_pack("decompress size mismatch"));
        payload.insert(payload.end(), piece.begin(), piece.end());
        return {};
    });
    if (!appended) return fail(appended.error());
    return payload;
}

PassingDigest::PassingDigest() = default;
PassingDigest::~PassingDigest() = default;

// Expects the pack's bytes in order from offset 0; a gap, repeat or reordering sets broken_ for
// good, and later calls do nothing. The header is gathered in header_, possibly across several
// calls. Once it is full, the manifest length at byte 8 fixes where the payload starts and the
// hasher is made, so hasher_ exists whenever stored_offset_ does. With a start of 120, a call at
// offset 100 with 50 bytes skips 20 and hashes 30.
void PassingDigest::take(std::uint64_t offset, ByteView bytes) {
    if (broken_) return;
    if (offset != end_) {
        broken_ = true;
        return;
    }
    end_ += bytes.size();
    if (!stored_offset_) {
        const std::size_t wanted = kPackHeaderLen - std::min(header_.size(), kPackHeaderLen);
        const std::size_t used = std::min(wanted, bytes.size());
        header_.insert(header_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(used));
        bytes = bytes.subspan(used);
        if (header_.size() < kPackHeaderLen) return;
        // Only the manifest's length is needed; every other check is the reader's.
        stored_offset_ = kPackHeaderLen + byte_order::load_le(header_.data() + 8, 4);
        hasher_ = std::make_unique<Blake3Hasher>();
        offset += used;
    }
    // Bytes wholly inside the header or manifest count toward end_ but are not hashed.
    if (offset + bytes.size() <= *stored_offset_) return;
    const std::uint64_t skip = offset < *stored_offset_ ? *stored_offset_ - offset : 0;
    hasher_->update(bytes.subspan(static_cast<std::size_t>(skip)));
}

// Yields a digest only when every byte came in order and reached past the payload's start. The
// digest covers stored_offset up to end, which the caller must match to the file it opened.
std::optional<PassingDigest::Taken> PassingDigest::taken() const {
    if (broken_ || !stored_offset_ || end_ < *stored_offset_) return std::nullopt;
    return Taken{.stored_offset = *stored_offset_, .end = end_, .digest = hasher_->finalize()};
}

Result<Manifest> unpack_file_to_dir(const SpoolFile& file, const std::filesystem::path& destination,
                                    const std::optional<PassingDigest::Taken>& passing) {
    auto pack = open_pack_file(file);
    if (!pack) return fail(pack.error());

    // The uncompressed payload, checked whole, as a file and an offset to copy entries from.
    SpoolFile decompressed;
    int payload_fd = file.fd();
    std::uint64_t payload_offset = pack->stored_offset;
    if (pack->manifest.codec == Codec::Zstd) {
        // The spool sits in the nearest existing folder toward destination, so it shares the file
        // system whose free space is checked next.
        auto spool = SpoolFile::create(existing_folder_at_or_above(destination));
        if (!spool) return fail(spool.error());
        decompressed = std::move(*spool);
        // The decompressed payload and then the entries copied out of it
        // share the destination's file system: a small pack of a large
        // payload is refused before the first byte is written.
        if (auto room = check_room_to_unpack(decompressed, pack->manifest); !room) return fail(room.error());
        std::uint64_t written = 0;
        const auto streamed = stream_payload(*pack, [&](ByteView piece) -> Result<void> {
            if (auto put = decompressed.write_at(written, piece); !put) return put;
            written += piece.size();
            return {};
        });
        if (!streamed) return fail(streamed.error());
        // Entries now come from the spool at offset 0. `decompressed` lives until the function
        // ends, keeping this descriptor open through unpack_entries.
        payload_fd = decompressed.fd();
        payload_offset = 0;
    } else if (const auto length = file.size();
               passing && length && passing->stored_offset == pack->stored_offset && passing->end == *length) {
        // The same checks as stream_payload's for a stored payload, on the digest taken in passing.
        if (pack->manifest.payload_len != pack->manifest.uncompressed_len)
            return fail(CoreError::invalid_pack("uncompressed length mismatch"));
        // Reached only when the passing digest began at this pack's stored offset and ran to the
        // file's last byte, so it hashed exactly this payload.
        if (auto checked = check_payload_digest(pack->manifest, passing->digest); !checked)
            return fail(checked.error());
    } else {
        // Without a usable passing digest, the stored payload is read and hashed once before any
        // entry is written.
        if (auto checked = stream_payload(*pack, [](ByteView) -> Result<void> { return {}; }); !checked)
            return fail(checked.error());
    }

    // Every path above has checked the digest before this runs. It copies each entry from
    // payload_fd at payload_offset plus the entry's offset.
    const auto written = unpack_entries(
        pack->manifest, pack->manifest.uncompressed_len, destination, [&](const PackEntry& entry, int out) {
            return copy_range(payload_fd, payload_offset + entry.offset, out, entry.size);
        });
    if (!written) return fail(written.error());
    return std::move(pack->manifest);
}

}  // namespace glint::pack
