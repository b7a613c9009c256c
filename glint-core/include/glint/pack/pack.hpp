#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "glint/base/bytes.hpp"
#include "glint/base/core_error.hpp"

namespace glint::pack {

// What a pack's payload is. The ordinal is the in-memory order.
enum class PayloadKind : std::uint8_t { File, Tree, Text, Markdown, Links };

enum class Codec : std::uint8_t { None, Zstd };

enum class CompressionMode : std::uint8_t { Never, Always, Auto };

// The highest permission bits a manifest carries: no set-user-ID,
// set-group-ID or sticky bit, no file type.
inline constexpr std::uint32_t kMaxEntryMode = 0777;
// The latest modification time a manifest carries, 9999-12-31T23:59:59Z in
// seconds since 1970-01-01T00:00:00Z (the earliest is 0).
inline constexpr std::uint64_t kMaxEntryMtime = 253402300799ULL;
// The most empty folders a manifest lists.
inline constexpr std::size_t kMaxEmptyFolders = 1U << 20;

// One file inside the payload.
struct PackEntry {
    std::string path;  // normalised by safe_relative_path
    std::uint64_t size = 0;
    std::uint64_t offset = 0;
    // Metadata, when the packer knew it: permission bits (at most
    // kMaxEntryMode) and the modification time in whole seconds since 1970
    // (at most kMaxEntryMtime).
    std::optional<std::uint32_t> mode;
    std::optional<std::uint64_t> mtime;

    friend bool operator==(const PackEntry&, const PackEntry&) = default;
};

struct Manifest {
    PayloadKind kind = PayloadKind::File;
    std::optional<std::string> name;  // absent for the text kinds
    std::uint64_t uncompressed_len = 0;
    std::uint64_t payload_len = 0;
    Codec codec = Codec::None;
    std::string hash_blake3;  // 64 lowercase hex digits
    std::vector<PackEntry> entries;
    // Folders with nothing packed in them, normalised by safe_relative_path.
    std::vector<std::string> empty_folders;

    friend bool operator==(const Manifest&, const Manifest&) = default;
};

struct PackOptions {
    std::optional<std::uint64_t> cap;  // largest uncompressed payload accepted
    CompressionMode compression = CompressionMode::Auto;
};

// The pack bytes with the manifest written into them.
struct BuiltPack {
    Bytes bytes;
    Manifest manifest;
};

// What read_pack hands back: the manifest and the uncompressed payload.
struct PackContents {
    Manifest manifest;
    Bytes payload;
};

// Hard ceiling on the uncompressed payload (50 GiB), for building and reading.
inline constexpr std::uint64_t kMaxPayloadLen = 53687091200ULL;
inline constexpr std::size_t kPackHeaderLen = 12;

std::string_view payload_kind_name(PayloadKind kind);  // "file", "text/plain", ...
// Whether the payload is one text (plain, Markdown or links) rather than files.
constexpr bool is_text_kind(PayloadKind kind) {
    return kind == PayloadKind::Text || kind == PayloadKind::Markdown || kind == PayloadKind::Links;
}
std::optional<PayloadKind> payload_kind_from_name(std::string_view name);
std::string_view codec_name(Codec codec);  // "none" or "zstd"

// Normalises a relative path to "/"-separated segments, refusing anything
// that could leave the folder it is joined to.
Result<std::string> safe_relative_path(std::string_view text);

// `empty_folders` (folders with nothing packed in them) must be safe
// relative paths, at most kMaxEmptyFolders of them; entries' metadata must
// stay within kMaxEntryMode and kMaxEntryMtime.
Result<BuiltPack> build_pack(PayloadKind kind, std::optional<std::string> name, std::vector<PackEntry> entries,
                             ByteView payload, const PackOptions& options = {},
                             std::vector<std::string> empty_folders = {});

// A pack of one byte string as its only entry.
Result<BuiltPack> pack_single(PayloadKind kind, std::optional<std::string> name, std::string_view entry_name,
                              ByteView bytes, const PackOptions& options = {});

// A text of kind Text, Markdown or Links.
Result<BuiltPack> pack_text(PayloadKind kind, ByteView text);

// Checks and opens a pack. The payload must also fit in the memory this
// process can still get; `memory_limit` is that amount (see memory_budget.hpp).
// True when the bytes begin with a pack's magic (nothing else is checked).
bool looks_like_pack(ByteView head);

Result<PackContents> read_pack(ByteView bytes);
// Only the header and the manifest, without restoring or checking the
// payload: what a pack says it holds, cheaply (read_pack checks it all).
Result<Manifest> read_pack_manifest(ByteView bytes);
Result<PackContents> read_pack(ByteView bytes, std::uint64_t memory_limit);

}  // namespace glint::pack
