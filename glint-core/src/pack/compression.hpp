#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "glint/base/bytes.hpp"
#include "glint/base/core_error.hpp"
#include "glint/pack/pack.hpp"

struct ZSTD_CCtx_s;
typedef struct ZSTD_CCtx_s ZSTD_CCtx;

namespace glint::pack {

// Payloads up to this size get the slow, strong setting.
inline constexpr std::uint64_t kLargePayloadThreshold = 8388608;

// True for names of formats that are already compressed (photos, video,
// audio, archives, office documents), by extension, ignoring ASCII case.
bool is_incompressible_name(std::string_view path);

// A quick level-3 trial over at most 512 KiB of the payload: true when it
// saves at least 8 %.
bool worth_compressing(ByteView payload);

// Where worth_compressing looks in a payload of `length` bytes: the whole
// payload, four chunks spread over it, or nothing below the probe floor.
struct SampleRange {
    std::uint64_t offset = 0;
    std::size_t length = 0;
};
std::vector<SampleRange> probe_sample_ranges(std::uint64_t length);
// Whether the sample those ranges select compresses by at least 8 %.
bool sample_saves_enough(ByteView sample);

// One Zstandard frame with the content size in its header.
Result<Bytes> compress_payload(ByteView payload);

// compress_payload's setting for large payloads (level 3, content size in
// the frame header, no checksum), fed piece by piece: for payloads over the
// large-payload threshold that are not held in memory.
class FrameStream {
public:
    using FrameSink = std::function<Result<void>(ByteView)>;
    static Result<FrameStream> start(std::uint64_t length);
    Result<void> update(ByteView piece, const FrameSink& sink);
    Result<void> finish(const FrameSink& sink);

private:
    Result<void> run(ByteView piece, bool last, const FrameSink& sink);
    struct ContextDeleter {
        void operator()(ZSTD_CCtx* context) const;
    };
    std::unique_ptr<ZSTD_CCtx, ContextDeleter> context_;
    Bytes out_;
};

// Decompresses into at most `length` bytes; memory follows the bytes the
// frames really produce, not the size they announce. Content that would not
// fit is a `Zstd` error; less content comes back shorter.
Result<Bytes> decompress_payload(ByteView stored, std::uint64_t length);

// The largest piece of input and of output the decoder gets at once.
inline constexpr std::size_t kDecodeStep = 1 << 20;

// Gives `size` stored bytes from `offset` on (size <= kDecodeStep); they
// stay valid until the next call.
using StoredSource = std::function<Result<ByteView>(std::uint64_t offset, std::size_t size)>;

// Where decoded bytes go: `window(size)` is room for exactly `size` bytes
// (1 <= size <= kDecodeStep), `filled(count)` takes the first `count`
// bytes written there.
struct DecodeTarget {
    std::function<std::span<std::uint8_t>(std::size_t size)> window;
    std::function<Result<void>(std::size_t count)> filled;
};

// Decodes the `stored_len` stored bytes, Zstandard frames one after another,
// and returns how many bytes they held. Content beyond `length` is the
// decoder's "Destination buffer is too small", input that stops inside a
// frame "Src size is incorrect". The decoder is always driven the same way
// (input and output in the same pieces, whatever holds them), so readers
// of packs in memory and in files reach the same verdict on the same frames;
// for frames of up to kDecodeStep bytes it is the verdict of one-shot
// decompression into exactly `length` bytes. With `any_window` a frame may
// ask for any window the library supports, otherwise up to 128 MiB.
Result<std::uint64_t> decode_frames(std::uint64_t stored_len, std::uint64_t length, bool any_window,
                                    const StoredSource& source, const DecodeTarget& target);

// The size a Zstandard frame announces in its header: a `Zstd` error for a
// damaged header, no value when the frame does not record it.
Result<std::optional<std::uint64_t>> frame_content_size(ByteView stored);

// The codec build_pack chooses and, for zstd, the frame. For "none" the
// frame is empty and the payload itself is stored.
struct CodecChoice {
    Codec codec = Codec::None;
    Bytes frame;
};
Result<CodecChoice> choose_codec(CompressionMode mode, std::span<const PackEntry> entries, ByteView payload);

}  // namespace glint::pack
