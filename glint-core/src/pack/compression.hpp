#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "glint/base/bytes.hpp"
#include "glint/base/core_error.hpp"
#include "glint/pack/pack.hpp"

namespace glint::pack {

// Payloads up to this size get the slow, strong setting.
inline constexpr std::uint64_t kLargePayloadThreshold = 8388608;

// True for names of formats that are already compressed (photos, video,
// audio, archives, office documents), by extension, ignoring ASCII case.
bool is_incompressible_name(std::string_view path);

// A quick level-3 trial over at most 512 KiB of the payload: true when it
// saves at least 8 %.
bool worth_compressing(ByteView payload);

// One Zstandard frame with the content size in its header.
Result<Bytes> compress_payload(ByteView payload);

// Decompresses into at most `length` bytes; memory follows the bytes the
// frames really produce, not the size they announce. Content that would not
// fit is a `Zstd` error; less content comes back shorter.
Result<Bytes> decompress_payload(ByteView stored, std::uint64_t length);

// The size a Zstandard frame announces in its header: a `Zstd` error for a
// damaged header, no value when the frame does not record it.
Result<std::optional<std::uint64_t>> frame_content_size(ByteView stored);

// The codec build_pack chooses and, for zstd, the frame. For "none" the
// frame is empty and the payload itself is stored.
struct CodecChoice {
    Codec codec = Codec::None;
    Bytes frame;
};
Result<CodecChoice> choose_codec(CompressionMode mode, std::span<const PackEntry> entries,
                                 ByteView payload);

}  // namespace glint::pack
