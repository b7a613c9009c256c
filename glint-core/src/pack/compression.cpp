/*
 * Decides whether a pack payload is worth compressing with Zstandard, compresses it, and decodes
 * it again. choose_codec applies the mode: Never and Always decide outright. Auto skips empty
 * payloads, entry lists made only of already-compressed formats, and payloads whose sample trial
 * saves under 8 %, and it keeps a frame only when the frame is smaller than the payload. Payloads
 * up to 8 MiB get level 19 with long-distance matching, larger ones level 3, which FrameStream
 * also uses when a payload is fed through a sink piece by piece. decode_frames drives the decoder
 * in steps of at most kDecodeStep, and decompress_payload uses it over an in-memory frame, with a
 * buffer that grows only as output is produced.
 */
#include "pack/compression.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <new>

#include <zstd.h>
#include <zstd_errors.h>

#include "glint/pack/memory_budget.hpp"

namespace glint::pack {

namespace {

// Matched against the text after the last dot of the last path segment, ignoring ASCII case.
constexpr std::array<std::string_view, 45> kIncompressibleExtensions = {
    "jpg", "jpeg", "png",  "gif",  "webp", "heic", "heif", "avif", "jxl", "mp4", "mov", "m4v", "mkv", "webm", "avi",
    "mp3", "m4a",  "aac",  "ogg",  "opus", "flac", "zip",  "7z",   "rar", "gz",  "tgz", "bz2", "xz",  "zst",  "br",
    "lz4", "docx", "xlsx", "pptx", "odt",  "ods",  "odp",  "epub", "apk", "aab", "ipa", "jar", "pdf", "woff", "woff2"};

// Below 64 bytes no sample is taken, so worth_compressing answers no.
constexpr std::size_t kProbeFloor = 64;
// Up to 512 KiB the whole payload is the sample; above that, four 128 KiB chunks are sampled.
constexpr std::size_t kWholeProbeLimit = 524288;
constexpr std::size_t kSampleChunk = 131072;
constexpr double kRequiredSaving = 0.08;
constexpr int kProbeLevel = 3;
constexpr int kLargeLevel = 3;
constexpr int kSmallLevel = 19;
// A 2^23-byte (8 MiB) window covers the whole of any payload at or under kLargePayloadThreshold,
// which is the only case that gets this setting.
constexpr int kSmallWindowLog = 23;

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

struct ContextDeleter {
    void operator()(ZSTD_CCtx* context) const { ZSTD_freeCCtx(context); }
};

struct DecoderDeleter {
    void operator()(ZSTD_DCtx* context) const { ZSTD_freeDCtx(context); }
};

CoreError zstd_error(std::size_t code) {
    // Allocation failures become the core's out-of-memory error so they are handled like other
    // memory shortfalls. Every other code keeps the library's name for it.
    if (ZSTD_getErrorCode(code) == ZSTD_error_memory_allocation) return CoreError::out_of_memory();
    return CoreError::zstd(ZSTD_getErrorName(code));
}

// Compresses into a buffer of the library's bound, trimmed to the frame.
Result<Bytes> compress_with(ZSTD_CCtx* context, ByteView payload) {
    // ZSTD_compressBound is the worst case for one frame, so ZSTD_compress2 never runs out of
    // room.
    auto buffer = allocate_bytes(ZSTD_compressBound(payload.size()));
    if (!buffer) return fail(buffer.error());
    const std::size_t written = ZSTD_compress2(context, buffer->data(), buffer->size(), payload.data(), payload.size());
    if (ZSTD_isError(written)) return fail(zstd_error(written));
    buffer->resize(written);
    return std::move(*buffer);
}

}  // namespace

bool is_incompressible_name(std::string_view path) {
    // The last segment, with either separator.
    const std::size_t slash = path.find_last_of("/\\");
    // For example, "a/b.tar.GZ" gives the segment "b.tar.GZ" and the extension "GZ", which matches
    // "gz".
    const std::string_view segment = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = segment.rfind('.');
    if (dot == std::string_view::npos) return false;
    const std::string_view extension = segment.substr(dot + 1);
    return std::ranges::any_of(kIncompressibleExtensions,
                               [&](std::string_view known) { return equals_ignoring_ascii_case(extension, known); });
}

std::vector<SampleRange> probe_sample_ranges(std::uint64_t length) {
    if (length < kProbeFloor) return {};
    if (length <= kWholeProbeLimit) return {{0, static_cast<std::size_t>(length)}};
    // Four chunks spread over the payload, so a compressible tail is seen.
    const std::uint64_t step = (length - kSampleChunk) / 3;
    std::vector<SampleRange> ranges;
    ranges.reserve(4);
    for (std::uint64_t k = 0; k < 4; ++k) ranges.push_back({k * step, kSampleChunk});
    return ranges;
}

bool sample_saves_enough(ByteView sample) {
    if (sample.empty()) return false;
    auto bound = allocate_bytes(ZSTD_compressBound(sample.size()));
    if (!bound) return false;
    const std::size_t compressed =
        ZSTD_compress(bound->data(), bound->size(), sample.data(), sample.size(), kProbeLevel);
    if (ZSTD_isError(compressed)) return false;
    // The saving is 1 − compressed/original. 100,000 bytes compressed to 90,000 saves 0.10 and
    // passes; compressed to 93,000 it saves 0.07 and fails.
    const double saving = 1.0 - static_cast<double>(compressed) / static_cast<double>(sample.size());
    return saving >= kRequiredSaving;
}

bool worth_compressing(ByteView payload) {
    const auto ranges = probe_sample_ranges(payload.size());
    // A single range is the whole payload, so it is tried without a copy. No ranges leave `joined`
    // empty, and the trial answers false.
    if (ranges.size() == 1) return sample_saves_enough(payload);
    Bytes joined;
    try {
        // A failed allocation here only means the payload is not compressed; it is not an error.
        joined.reserve(4 * kSampleChunk);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (const SampleRange& range : ranges) {
        const auto chunk = payload.subspan(static_cast<std::size_t>(range.offset), range.length);
        joined.insert(joined.end(), chunk.begin(), chunk.end());
    }
    return sample_saves_enough(joined);
}

Result<FrameStream> FrameStream::start(std::uint64_t length) {
    FrameStream stream;
    stream.context_.reset(ZSTD_createCCtx());
    if (!stream.context_) return fail(CoreError::out_of_memory());
    // The parameters are set in order, and the first failure ends start with its error.
    for (auto [parameter, value] : {std::pair{ZSTD_c_compressionLevel, kLargeLevel}, std::pair{ZSTD_c_checksumFlag, 0},
                                    std::pair{ZSTD_c_contentSizeFlag, 1}}) {
        const std::size_t r = ZSTD_CCtx_setParameter(stream.context_.get(), parameter, value);
        if (ZSTD_isError(r)) return fail(zstd_error(r));
    }
    // Pledging the length writes the content size into the frame header. The bytes fed in total
    // must then equal it, or the library reports an error.
    const std::size_t pledged = ZSTD_CCtx_setPledgedSrcSize(stream.context_.get(), length);
    if (ZSTD_isError(pledged)) return fail(zstd_error(pledged));
    // The library's recommended output size, which lets each call flush at least a whole block.
    stream.out_.resize(ZSTD_CStreamOutSize());
    return stream;
}

Result<void> FrameStream::run(ByteView piece, bool last, const FrameSink& sink) {
    ZSTD_inBuffer input{piece.data(), piece.size(), 0};
    const ZSTD_EndDirective mode = last ? ZSTD_e_end : ZSTD_e_continue;
    for (;;) {
        ZSTD_outBuffer output{out_.data(), out_.size(), 0};
        // Returns how much is still waiting to be flushed; with ZSTD_e_end, 0 means the frame is
        // complete.
        const std::size_t left = ZSTD_compressStream2(context_.get(), &output, &input, mode);
        if (ZSTD_isError(left)) return fail(zstd_error(left));
        if (output.pos > 0) {
            // out_ is reused on every pass, so the sink must copy what it keeps. A sink failure
            // stops the stream at once.
            if (auto taken = sink(ByteView(out_.data(), output.pos)); !taken) return taken;
        }
        // When continuing, it is enough that all input is taken, because buffered data leaves with
        // later calls. When ending, the loop runs until nothing is left to flush.
        const bool done = last ? left == 0 : input.pos == input.size;
        if (done) return {};
    }
}

Result<void> FrameStream::update(ByteView piece, const FrameSink& sink) { return run(piece, false, sink); }

// Must be called once, after the last update, to close the frame.
Result<void> FrameStream::finish(const FrameSink& sink) { return run({}, true, sink); }

void FrameStream::ContextDeleter::operator()(ZSTD_CCtx* context) const { ZSTD_freeCCtx(context); }

Result<Bytes> compress_payload(ByteView payload) {
    std::unique_ptr<ZSTD_CCtx, ContextDeleter> context(ZSTD_createCCtx());
    if (!context) return fail(CoreError::out_of_memory());
    const auto set = [&](ZSTD_cParameter parameter, int value) -> Result<void> {
        const std::size_t r = ZSTD_CCtx_setParameter(context.get(), parameter, value);
        if (ZSTD_isError(r)) return fail(zstd_error(r));
        return {};
    };
    // Above 8 MiB, level 3 for speed. At or below, level 19 with an 8 MiB window and long-distance
    // matching.
    if (payload.size() > kLargePayloadThreshold) {
        if (auto r = set(ZSTD_c_compressionLevel, kLargeLevel); !r) return fail(r.error());
    } else {
        for (auto [parameter, value] :
             {std::pair{ZSTD_c_compressionLevel, kSmallLevel}, std::pair{ZSTD_c_windowLog, kSmallWindowLog},
              std::pair{ZSTD_c_enableLongDistanceMatching, 1}}) {
            if (auto r = set(parameter, value); !r) return fail(r.error());
        }
    }
    return compress_with(context.get(), payload);
}

Result<std::optional<std::uint64_t>> frame_content_size(ByteView stored) {
    const unsigned long long size = ZSTD_getFrameContentSize(stored.data(), stored.size());
    // ZSTD_CONTENTSIZE_ERROR covers any unreadable header but does not say why.
    if (size == ZSTD_CONTENTSIZE_ERROR) {
        // Ask the frame parser why, for the library's own message.
        const std::size_t r = ZSTD_findFrameCompressedSize(stored.data(), stored.size());
        return fail(CoreError::zstd(ZSTD_isError(r) ? ZSTD_getErrorName(r) : "Unknown frame descriptor"));
    }
    // A frame written without the size field is valid, so no value is not an error.
    if (size == ZSTD_CONTENTSIZE_UNKNOWN) return std::optional<std::uint64_t>{};
    return std::optional<std::uint64_t>{size};
}

Result<std::uint64_t> decode_frames(std::uint64_t stored_len, std::uint64_t length, bool any_window,
                                    const StoredSource& source, const DecodeTarget& target) {
    std::unique_ptr<ZSTD_DCtx, DecoderDeleter> decoder(ZSTD_createDCtx());
    if (!decoder) return fail(CoreError::out_of_memory());
    if (any_window) {
        // Without this the decoder keeps its default window limit of 128 MiB.
        ZSTD_DCtx_setParameter(decoder.get(), ZSTD_d_windowLogMax,
                               ZSTD_dParam_getBounds(ZSTD_d_windowLogMax).upperBound);
    }
    ZSTD_inBuffer in{nullptr, 0, 0};
    std::uint64_t consumed = 0, produced = 0;
    std::uint8_t probe = 0;  // once `length` bytes are out, any further byte lands here
    for (;;) {
        // A new piece is fetched only once the previous one is fully consumed, so a source view is
        // never used after the next call replaces it.
        if (in.pos == in.size && consumed < stored_len) {
            const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(kDecodeStep, stored_len - consumed));
            auto piece = source(consumed, size);
            if (!piece) return fail(piece.error());
            in = ZSTD_inBuffer{piece->data(), size, 0};
            consumed += size;
        }
        // A window never larger than what is still due: with a whole frame
        // of known size in view, the decoder then decodes it in one pass
        // into exactly the room left, as one-shot decompression would.
        const std::uint64_t due = length - produced;
        const bool full = due == 0;
        const std::span<std::uint8_t> room =
            full ? std::span<std::uint8_t>(&probe, 1)
                 : target.window(static_cast<std::size_t>(std::min<std::uint64_t>(due, kDecodeStep)));
        ZSTD_outBuffer window{room.data(), room.size(), 0};
        const std::size_t read_before = in.pos;
        const std::size_t pending = ZSTD_decompressStream(decoder.get(), &window, &in);
        if (ZSTD_isError(pending)) return fail(zstd_error(pending));
        // Any byte beyond `length` is an error rather than being dropped.
        if (full && window.pos != 0) return fail(CoreError::zstd("Destination buffer is too small"));
        if (window.pos != 0) {
            if (auto taken = target.filled(window.pos); !taken) return fail(taken.error());
            produced += window.pos;
        }
        // Finished only when the decoder reports the end of a frame (0) and every stored byte has
        // been read, so frames that follow are decoded too.
        const bool all_in = consumed == stored_len && in.pos == in.size;
        if (pending == 0 && all_in) return produced;  // every frame ended
        // No progress either way: the input stops inside a frame.
        if (window.pos == 0 && in.pos == read_before && all_in) return fail(CoreError::zstd("Src size is incorrect"));
    }
}

Result<Bytes> decompress_payload(ByteView stored, std::uint64_t length) {
    // Room for all `length` bytes is reserved but left untouched; the part in
    // use grows geometrically with the bytes the decoder really produces, so
    // a frame that only claims a large size costs what it holds.
    Bytes out;
    if (auto room = reserve_bytes(out, length); !room) return fail(room.error());
    std::size_t produced = 0;
    // Any window a frame may ask for, as the one-shot decoder allowed: its
    // buffer is only touched as far as output is produced.
    const auto decoded = decode_frames(
        stored.size(), length, /*any_window=*/true,
        [&](std::uint64_t offset, std::size_t size) -> Result<ByteView> {
            return stored.subspan(static_cast<std::size_t>(offset), size);
        },
        DecodeTarget{
            .window =
                [&](std::size_t size) {
                    if (produced + size > out.size()) {
                        // Within the reserved room: neither moved nor reallocated.
                        const std::uint64_t grown = std::max<std::uint64_t>(out.size() * 2, produced + size);
                        out.resize(static_cast<std::size_t>(std::min(grown, length)));
                    }
                    return std::span<std::uint8_t>(out.data() + produced, size);
                },
            .filled = [&](std::size_t count) -> Result<void> {
                produced += count;
                return {};
            },
        });
    if (!decoded) return fail(decoded.error());
    // Trimmed to what the frames really held, which may be less than `length`.
    out.resize(produced);
    return out;
}

Result<CodecChoice> choose_codec(CompressionMode mode, std::span<const PackEntry> entries, ByteView payload) {
    switch (mode) {
        case CompressionMode::Never: return CodecChoice{};
        case CompressionMode::Always: {
            auto frame = compress_payload(payload);
            if (!frame) return fail(frame.error());
            return CodecChoice{Codec::Zstd, std::move(*frame)};
        }
        case CompressionMode::Auto: break;
    }
    if (payload.empty()) return CodecChoice{};
    // An empty entry list never counts as all-compressed, so such payloads go on to the trial.
    const bool all_compressed_formats = !entries.empty() && std::ranges::all_of(entries, [](const PackEntry& e) {
        return is_incompressible_name(e.path);
    });
    if (all_compressed_formats || !worth_compressing(payload)) return CodecChoice{};
    auto frame = compress_payload(payload);
    if (!frame) return fail(frame.error());
    // A frame no smaller than the payload is dropped, and the payload is stored as it is.
    if (frame->size() >= payload.size()) return CodecChoice{};
    return CodecChoice{Codec::Zstd, std::move(*frame)};
}

}  // namespace glint::pack
