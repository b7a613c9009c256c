/*
 * Builds and reads packs: a header (magic, version, codec flag, manifest length), then the
 * manifest JSON, then the payload as stored, raw or as a zstd frame. build_pack checks the
 * entries, picks a codec, writes the manifest once with a placeholder digest to learn its length,
 * copies the payload in while hashing it, then writes the real manifest into the room it left.
 * read_pack runs the other way: header, manifest, fit checks, payload restored within a memory
 * limit, then the digest check. safe_relative_path is the one rule applied to every path taken
 * from a pack.
 */
#include "glint/pack/pack.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "glint/base/ascii.hpp"
#include "glint/base/byte_order.hpp"
#include "glint/base/hash.hpp"
#include "glint/base/utf8_text.hpp"
#include "glint/pack/entry_ranges.hpp"
#include "glint/pack/manifest_json.hpp"
#include "glint/pack/memory_budget.hpp"
#include "pack/compression.hpp"
#include "pack/pack_checks.hpp"

namespace glint::pack {

namespace {

constexpr std::array<std::uint8_t, 4> kPackMagic = {'G', 'P', 'P', 'K'};
constexpr std::uint8_t kPackVersion = 1;

struct KindName {
    PayloadKind kind;
    std::string_view name;
};
// A table read both ways; payload_kind_name falls back to "file" for a kind not in it.
constexpr std::array<KindName, 5> kKindNames = {{
    {PayloadKind::File, "file"},
    {PayloadKind::Tree, "tree"},
    {PayloadKind::Text, "text/plain"},
    {PayloadKind::Markdown, "text/markdown"},
    {PayloadKind::Links, "text/uri-list"},
}};

// What a reader refuses, refused before writing it.
Result<void> check_entries(const std::vector<PackEntry>& entries, const std::vector<std::string>& empty_folders,
                           std::uint64_t payload_len) {
    // Same checks a reader applies, so a pack built here is one that read_pack accepts.
    for (const PackEntry& entry : entries) {
        if (auto path = safe_relative_path(entry.path); !path) return fail(path.error());
        if (entry.mode && *entry.mode > kMaxEntryMode) return fail(CoreError::invalid_pack("entry mode"));
        if (entry.mtime && *entry.mtime > kMaxEntryMtime) return fail(CoreError::invalid_pack("entry mtime"));
    }
    if (empty_folders.size() > kMaxEmptyFolders) return fail(CoreError::invalid_pack("too many empty folders"));
    for (const std::string& folder : empty_folders) {
        if (auto path = safe_relative_path(folder); !path) return fail(path.error());
    }
    return check_entry_ranges(entries, payload_len);
}

// Appends `bytes` to `out` and returns their BLAKE3, hashing each piece
// right after copying it, while it is still in cache: one pass over memory
// instead of two.
Digest append_hashing(Bytes& out, ByteView bytes) {
    // Pieces of 256 KiB are each hashed while still in cache.
    constexpr std::size_t kPiece = 256 * 1024;
    Blake3Hasher hasher;
    // Reserving the full length up front keeps every insert within capacity, so the buffer never
    // moves during the loop.
    out.reserve(out.size() + bytes.size());
    for (std::size_t done = 0; done < bytes.size(); done += kPiece) {
        const ByteView next = bytes.subspan(done, std::min(kPiece, bytes.size() - done));
        const std::size_t at = out.size();
        out.insert(out.end(), next.begin(), next.end());  // within capacity: no zeroing, no move
        // Hashes the copy just written into `out`, not the source.
        hasher.update(ByteView(out).subspan(at));
    }
    return hasher.finalize();
}

// The header, then room for a manifest of `manifest_len` bytes, written later.
Bytes start_pack(Codec codec, std::size_t manifest_len, std::size_t stored_len) {
    const std::size_t head_len = kPackHeaderLen + manifest_len;
    Bytes pack;
    // The whole pack is reserved at once so appending the payload later does not reallocate.
    pack.reserve(head_len + stored_len);
    prefer_huge_pages(pack);
    pack.resize(head_len);
    std::uint8_t* head = pack.data();
    std::memcpy(head, kPackMagic.data(), kPackMagic.size());
    head[4] = kPackVersion;
    // Byte 5 carries the codec in bit 0; bytes 6 and 7 are zero.
    head[5] = codec == Codec::Zstd ? 1 : 0;
    head[6] = 0;
    head[7] = 0;
    // The manifest length goes into bytes 8 to 11, little-endian; build_pack has already refused a
    // length that does not fit 32 bits.
    byte_order::store_le(head + 8, manifest_len, 4);
    return pack;
}

Result<Digest> decode_digest(std::string_view hex) {
    // Two hex digits per digest byte; any other length is refused.
    if (hex.size() != 64) return fail(CoreError::invalid_pack("blake3 hex length"));
    Digest digest{};
    for (std::size_t i = 0; i < digest.size(); ++i) {
        const auto high = hex_value(hex[2 * i]);
        const auto low = hex_value(hex[2 * i + 1]);
        if (!high || !low) return fail(CoreError::invalid_pack("blake3 hex"));
        // The first digit of each pair is the high nibble.
        digest[i] = static_cast<std::uint8_t>(*high << 4 | *low);
    }
    return digest;
}

struct RestoredPayload {
    Bytes bytes;
    Digest digest;
};

// The stored bytes turned back into the payload, with its digest, refusing
// a length this process cannot hold before allocating it.
Result<RestoredPayload> restore_payload(const Manifest& manifest, ByteView stored, std::uint64_t memory_limit) {
    const std::uint64_t length = manifest.uncompressed_len;
    if (manifest.codec == Codec::Zstd) {
        // The outer result fails on a bad frame; the inner optional is empty when the frame does
        // not record its size.
        auto announced = frame_content_size(stored);
        if (!announced) return fail(announced.error());
        // A frame need not record its size; one that does must say `length`.
        if (*announced && **announced != length) return fail(CoreError::invalid_pack("decompress size mismatch"));
        // The limit is checked before decompress_payload allocates `length` bytes.
        if (length > memory_limit) return fail(CoreError::payload_exceeds_cap(length, memory_limit));
        auto payload = decompress_payload(stored, length);
        if (!payload) return fail(payload.error());
        if (payload->size() != length) return fail(CoreError::invalid_pack("decompress size mismatch"));
        const Digest digest = blake3(*payload);
        return RestoredPayload{std::move(*payload), digest};
    }
    // Uncompressed, the stored bytes are the payload and must be exactly uncompressed_len long.
    if (stored.size() != length) return fail(CoreError::invalid_pack("uncompressed length mismatch"));
    if (length > memory_limit) return fail(CoreError::payload_exceeds_cap(length, memory_limit));
    Bytes payload;
    // Reserved first so append_hashing copies without reallocating, and allocation failure becomes
    // an error.
    if (auto room = reserve_bytes(payload, length); !room) return fail(room.error());
    const Digest digest = append_hashing(payload, stored);
    return RestoredPayload{std::move(payload), digest};
}

}  // namespace

std::string_view payload_kind_name(PayloadKind kind) {
    for (const KindName& k : kKindNames)
        if (k.kind == kind) return k.name;
    return "file";
}

std::optional<PayloadKind> payload_kind_from_name(std::string_view name) {
    for (const KindName& k : kKindNames)
        if (k.name == name) return k.kind;
    return std::nullopt;
}

std::string_view codec_name(Codec codec) { return codec == Codec::Zstd ? "zstd" : "none"; }

// Normalises a path from a pack or refuses it. Backslashes become "/", empty and "." parts are
// dropped; ".." anywhere, a leading "/", a ":" in any part, a NUL, or nothing left over is
// hostile. Example: "a\./b//c" becomes "a/./b//c" and then "a/b/c".
Result<std::string> safe_relative_path(std::string_view text) {
    const auto hostile = [&] { return fail(CoreError::hostile_path(std::string(text))); };
    if (text.empty()) return hostile();
    if (text.find('\0') != std::string_view::npos) return hostile();
    std::string work(text);
    std::ranges::replace(work, '\\', '/');
    if (work.front() == '/') return hostile();
    // A drive letter such as "C:", counted in characters, not bytes.
    std::size_t pos = 0;
    utf8::next(work, pos);
    if (pos < work.size() && utf8::next(work, pos) == U':') return hostile();

    std::string result;
    std::size_t start = 0;
    // Runs while start <= size so the last part, after the final "/", is read; the loop ends once
    // start reaches size + 1.
    while (start <= work.size()) {
        std::size_t end = work.find('/', start);
        if (end == std::string::npos) end = work.size();
        const std::string_view segment = std::string_view(work).substr(start, end - start);
        start = end + 1;
        if (segment.empty() || segment == ".") continue;
        if (segment == "..") return hostile();
        if (segment.find(':') != std::string_view::npos) return hostile();
        if (!result.empty()) result.push_back('/');
        result.append(segment);
    }
    // A path of nothing but "." and "/" parts, such as "./", is refused.
    if (result.empty()) return hostile();
    return result;
}

Result<BuiltPack> build_pack(PayloadKind kind, std::optional<std::string> name, std::vector<PackEntry> entries,
                             ByteView payload, const PackOptions& options, std::vector<std::string> empty_folders) {
    // The fixed maximum is checked first, then the caller's optional cap.
    if (payload.size() > kMaxPayloadLen) return fail(CoreError::payload_exceeds_cap(payload.size(), kMaxPayloadLen));
    if (options.cap && payload.size() > *options.cap)
        return fail(CoreError::payload_exceeds_cap(payload.size(), *options.cap));
    if (auto checked = check_entries(entries, empty_folders, payload.size()); !checked) return fail(checked.error());

    auto choice = choose_codec(options.compression, entries, payload);
    if (!choice) return fail(choice.error());
    // `stored` is what goes into the pack: the zstd frame or the payload itself.
    const ByteView stored = choice->codec == Codec::Zstd ? ByteView(choice->frame) : payload;

    // The digest always has 64 hex digits, so the manifest's length is known
    // before the digest: the payload can be hashed while it is copied in.
    Manifest manifest{
        .kind = kind,
        .name = std::move(name),
        .uncompressed_len = payload.size(),
        .payload_len = stored.size(),
        .codec = choice->codec,
        .hash_blake3 = std::string(64, '0'),
        .entries = std::move(entries),
        .empty_folders = std::move(empty_folders),
    };
    auto json = manifest_to_json(manifest);
    if (!json) return fail(json.error());
    // The manifest's length must fit the header's 4-byte field.
    if (json->size() > std::numeric_limits<std::uint32_t>::max())
        return fail(CoreError::invalid_pack("manifest too large"));

    try {
        Bytes pack = start_pack(manifest.codec, json->size(), stored.size());
        if (manifest.codec == Codec::None) {
            // Uncompressed, the payload is copied and hashed in one pass.
            manifest.hash_blake3 = to_hex(append_hashing(pack, payload));
        } else {
            pack.insert(pack.end(), stored.begin(), stored.end());
            // Compressed, the digest is of the original payload, not of the frame, which matches
            // what read_pack checks after restoring it.
            manifest.hash_blake3 = to_hex(blake3(payload));
        }
        json = manifest_to_json(manifest);
        if (!json) return fail(json.error());
        // The second JSON differs from the first only in the digest, so it fills exactly the room
        // start_pack left.
        std::memcpy(pack.data() + kPackHeaderLen, json->data(), json->size());
        return BuiltPack{std::move(pack), std::move(manifest)};
    } catch (const std::bad_alloc&) {
        return fail(CoreError::out_of_memory());
    }
}

Result<BuiltPack> pack_single(PayloadKind kind, std::optional<std::string> name, std::string_view entry_name,
                              ByteView bytes, const PackOptions& options) {
    auto path = safe_relative_path(entry_name);
    if (!path) return fail(path.error());
    // One entry covering the whole payload from offset 0.
    std::vector<PackEntry> entries{{.path = std::move(*path), .size = bytes.size(), .offset = 0}};
    return build_pack(kind, std::move(name), std::move(entries), bytes, options);
}

Result<BuiltPack> pack_text(PayloadKind kind, ByteView text) {
    std::string_view entry_name;
    switch (kind) {
        case PayloadKind::Text: entry_name = "message.txt"; break;
        case PayloadKind::Markdown: entry_name = "message.md"; break;
        case PayloadKind::Links: entry_name = "links.uri"; break;
        default: return fail(CoreError::unsupported_payload_kind());
    }
    // Text packs have no name and use default options.
    return pack_single(kind, std::nullopt, entry_name, text, PackOptions{});
}

bool looks_like_pack(ByteView head) {
    return head.size() >= kPackMagic.size() && std::equal(kPackMagic.begin(), kPackMagic.end(), head.begin());
}

Result<PackContents> read_pack(ByteView bytes) { return read_pack(bytes, available_memory()); }

Result<PackHeader> read_pack_header(ByteView head, std::uint64_t pack_len) {
    // A pack too short for its header, or a head view shorter than the header, is refused before
    // any byte is read.
    if (pack_len <= 11 || head.size() < kPackHeaderLen) return fail(CoreError::invalid_pack("truncated header"));
    if (!std::equal(kPackMagic.begin(), kPackMagic.end(), head.begin()))
        return fail(CoreError::invalid_pack("bad magic"));
    if (head[4] != kPackVersion) return fail(CoreError::invalid_pack("unsupported version"));
    // The codec byte is kept as read; check_manifest_fits compares its bit 0 with the manifest.
    PackHeader header{.codec_byte = head[5], .manifest_len = byte_order::load_le(head.data() + 8, 4)};
    // The manifest must lie wholly inside the pack.
    if (pack_len < kPackHeaderLen + header.manifest_len) return fail(CoreError::invalid_pack("truncated manifest"));
    return header;
}

Result<void> check_manifest_fits(const Manifest& manifest, const PackHeader& header, std::uint64_t stored_len) {
    if (stored_len != manifest.payload_len) return fail(CoreError::invalid_pack("payload_len mismatch"));
    // Bit 0 of the header's codec byte must agree with the manifest's codec.
    if (((header.codec_byte & 1) != 0) != (manifest.codec == Codec::Zstd))
        return fail(CoreError::invalid_pack("codec flag mismatch"));
    if (manifest.uncompressed_len > kMaxPayloadLen)
        return fail(CoreError::payload_exceeds_cap(manifest.uncompressed_len, kMaxPayloadLen));
    // Entry ranges are checked against the uncompressed length, since offsets point into the
    // restored payload.
    return check_entry_ranges(manifest.entries, manifest.uncompressed_len);
}

Result<void> check_payload_digest(const Manifest& manifest, const Digest& digest) {
    // The digest is compared as hex text; decode_digest then also requires the field to be 64
    // valid hex digits.
    if (to_hex(digest) != manifest.hash_blake3) return fail(CoreError::hash_mismatch());
    if (auto decoded = decode_digest(manifest.hash_blake3); !decoded) return fail(decoded.error());
    return {};
}

Result<Manifest> read_pack_manifest(ByteView bytes) {
    // first() is clipped to the input's size, so short input reaches the header's length check
    // instead of reading past the end.
    auto header = read_pack_header(bytes.first(std::min(bytes.size(), kPackHeaderLen)), bytes.size());
    if (!header) return fail(header.error());
    // Reads the manifest alone; the payload is neither checked nor restored.
    return manifest_from_json(as_text(bytes.subspan(kPackHeaderLen, header->manifest_len)));
}

Result<PackContents> read_pack(ByteView bytes, std::uint64_t memory_limit) {
    auto header = read_pack_header(bytes.first(std::min(bytes.size(), kPackHeaderLen)), bytes.size());
    if (!header) return fail(header.error());
    const std::uint64_t manifest_len = header->manifest_len;

    auto manifest = manifest_from_json(as_text(bytes.subspan(kPackHeaderLen, manifest_len)));
    if (!manifest) return fail(manifest.error());

    // Everything after the manifest is the stored payload.
    const ByteView stored = bytes.subspan(kPackHeaderLen + manifest_len);
    // The fit checks run before restore_payload, so a bad length is refused before any payload is
    // allocated.
    if (auto fits = check_manifest_fits(*manifest, *header, stored.size()); !fits) return fail(fits.error());

    auto payload = restore_payload(*manifest, stored, memory_limit);
    if (!payload) return fail(payload.error());
    if (auto digest = check_payload_digest(*manifest, payload->digest); !digest) return fail(digest.error());

    return PackContents{std::move(*manifest), std::move(payload->bytes)};
}

}  // namespace glint::pack
