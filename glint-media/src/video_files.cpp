#include "glint/media/video_files.hpp"

#include <algorithm>
#include <new>
#include <string>
#include <string_view>
#include <system_error>

#include <fmt/format.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libavutil/pixdesc.h>
}

#include "glint/media/picture_files.hpp"

namespace glint::media {
namespace {

std::string av_message(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// Reads one component of a pixel as 8 bits. A component may share a
// little-endian 16-bit word with others (rgb565: 5 bits at shift 11) or
// hold more than 8 bits (10-bit video); both come out on the 0..255 scale.
std::uint8_t component_at(const AVFrame& frame, const AVComponentDescriptor& c, int x, int y) {
    const std::uint8_t* row = frame.data[c.plane] + static_cast<std::ptrdiff_t>(y) * frame.linesize[c.plane];
    const std::uint8_t* at = row + static_cast<std::ptrdiff_t>(x) * c.step + c.offset;
    const bool in_a_word = c.shift + c.depth > 8;
    const unsigned word = in_a_word ? static_cast<unsigned>(at[1]) << 8 | at[0] : at[0];
    const unsigned value = (word >> c.shift) & ((1u << c.depth) - 1);
    if (c.depth >= 8) return static_cast<std::uint8_t>(value >> (c.depth - 8));
    return static_cast<std::uint8_t>(value * 255 / ((1u << c.depth) - 1));
}

// The grey image of a decoded frame: the luma component of YUV and grey
// formats; for RGB formats the usual weighted sum.
Result<qr::CameraFrame> grey_of(const AVFrame& frame) {
    const AVPixFmtDescriptor* format = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame.format));
    if (format == nullptr || (format->flags & (AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BITSTREAM |
                                               AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_BE | AV_PIX_FMT_FLAG_FLOAT))) {
        return fail(CoreError::media(fmt::format("unsupported pixel format {}", format ? format->name : "?"),
                                     ErrorCategory::Unsupported));
    }
    const bool rgb = (format->flags & AV_PIX_FMT_FLAG_RGB) != 0;
    if (format->nb_components < (rgb ? 3 : 1) || format->comp[0].depth > 16) {
        return fail(
            CoreError::media(fmt::format("unsupported pixel format {}", format->name), ErrorCategory::Unsupported));
    }
    if (frame.width <= 0 || frame.height <= 0 ||
        std::uint64_t(frame.width) * std::uint64_t(frame.height) > kLargestPicturePixels) {
        return fail(CoreError::media("video frame size out of range", ErrorCategory::Refused));
    }
    qr::CameraFrame grey;
    grey.width = frame.width;
    grey.height = frame.height;
    grey.pixels.resize(static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height));
    std::uint8_t* out = grey.pixels.data();
    const bool plain_luma_plane = !rgb && format->comp[0].step == 1 && format->comp[0].offset == 0 &&
                                  format->comp[0].depth == 8 && format->comp[0].shift == 0;
    for (int y = 0; y < frame.height; ++y) {
        if (plain_luma_plane) {
            const std::uint8_t* row =
                frame.data[format->comp[0].plane] + std::ptrdiff_t{y} * frame.linesize[format->comp[0].plane];
            std::copy_n(row, frame.width, out);
            out += frame.width;
            continue;
        }
        for (int x = 0; x < frame.width; ++x) {
            if (rgb) {
                const unsigned r = component_at(frame, format->comp[0], x, y);
                const unsigned g = component_at(frame, format->comp[1], x, y);
                const unsigned b = component_at(frame, format->comp[2], x, y);
                *out++ = static_cast<std::uint8_t>((77 * r + 150 * g + 29 * b) >> 8);
            } else {
                *out++ = component_at(frame, format->comp[0], x, y);
            }
        }
    }
    return grey;
}

// The demuxer may open the input file and nothing else. Playlist and
// concatenation formats name further files or addresses inside the file;
// following them would let a file handed to us read other files or reach
// the network. Nested demuxers share `opaque`, so they get the same rule.
int open_the_input_only(AVFormatContext* context, AVIOContext** io, const char* url, int flags,
                        AVDictionary** options) {
    const auto* input = static_cast<const std::string*>(context->opaque);
    if (input == nullptr || url == nullptr || *input != url || (flags & AVIO_FLAG_WRITE) != 0) return AVERROR(EPERM);
    return avio_open2(io, url, flags, &context->interrupt_callback, options);
}

// Demuxers that read further inputs named inside the file and open them on
// their own (not through `open_the_input_only`): refused outright.
bool reads_named_inputs(const AVInputFormat& format) {
    const std::string_view name = format.name;
    return name == "concat" || name == "imf";
}

// The demuxer the file's own bytes call for, looked up before any demuxer
// runs; nothing when the bytes are unknown to FFmpeg.
const AVInputFormat* probe_format(const std::string& url, std::string& problem) {
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    AVIOContext* io = nullptr;
    const int opened = avio_open2(&io, url.c_str(), AVIO_FLAG_READ, nullptr, &options);
    av_dict_free(&options);
    if (opened < 0) {
        problem = av_message(opened);
        return nullptr;
    }
    const AVInputFormat* format = nullptr;
    const int probed = av_probe_input_buffer2(io, &format, url.c_str(), nullptr, 0, 0);
    avio_closep(&io);
    if (probed < 0 || format == nullptr) {
        problem = probed < 0 ? av_message(probed) : "unknown format";
        return nullptr;
    }
    return format;
}

}  // namespace

struct VideoFrames::State {
    std::string input_url;  // "file:" and the path, so that no name reads as another protocol
    AVFormatContext* container = nullptr;
    AVCodecContext* decoder = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int stream = -1;
    bool draining = false;
    bool finished = false;

    ~State() {
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&decoder);
        avformat_close_input(&container);
    }
};

VideoFrames::VideoFrames(std::unique_ptr<State> state) : state_(std::move(state)) {}
VideoFrames::VideoFrames(VideoFrames&&) noexcept = default;
VideoFrames& VideoFrames::operator=(VideoFrames&&) noexcept = default;
VideoFrames::~VideoFrames() = default;

Result<VideoFrames> VideoFrames::open(const std::filesystem::path& path) {
    // None of the libraries' own lines ("moov atom not found"): they would
    // garble the progress line, and every failure is told in our words.
    av_log_set_level(AV_LOG_FATAL);
    auto state = std::make_unique<State>();
    const std::string name = path.string();
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    state->input_url = "file:" + (error ? path : absolute).string();
    std::string problem;
    const AVInputFormat* format = probe_format(state->input_url, problem);
    if (format == nullptr) {
        return fail(CoreError::media(fmt::format("{}: cannot open as a picture or video ({})", name, problem),
                                     ErrorCategory::DamagedInput));
    }
    if (reads_named_inputs(*format)) {
        return fail(CoreError::media(fmt::format("{}: a list of other files ({}), not a video", name, format->name),
                                     ErrorCategory::Refused));
    }
    state->container = avformat_alloc_context();
    if (state->container == nullptr) return fail(CoreError::out_of_memory_in(name));
    state->container->opaque = &state->input_url;
    state->container->io_open = open_the_input_only;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    // A picture's name is its name, not a pattern for a numbered sequence.
    av_dict_set(&options, "pattern_type", "none", 0);
    const int opened = avformat_open_input(&state->container, state->input_url.c_str(), format, &options);
    av_dict_free(&options);
    if (opened == AVERROR_INVALIDDATA) {
        // What a recording that stopped before it was finished, or a copy cut
        // short, looks like: the container's index is missing.
        return fail(CoreError::media(
            fmt::format("{}: the video is cut off or damaged, so it cannot be read: copy or record it again", name),
            ErrorCategory::DamagedInput));
    }
    if (opened < 0) {
        return fail(
            CoreError::media(fmt::format("{}: cannot open as a picture or video ({})", name, av_message(opened)),
                             ErrorCategory::DamagedInput));
    }
    if (int e = avformat_find_stream_info(state->container, nullptr); e < 0) {
        return fail(CoreError::media(fmt::format("{}: {}", name, av_message(e)), ErrorCategory::DamagedInput));
    }
    const AVCodec* codec = nullptr;
    state->stream = av_find_best_stream(state->container, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (state->stream < 0 || codec == nullptr)
        return fail(CoreError::media(fmt::format("{}: no video stream", name), ErrorCategory::DamagedInput));
    state->decoder = avcodec_alloc_context3(codec);
    state->packet = av_packet_alloc();
    state->frame = av_frame_alloc();
    if (state->decoder == nullptr || state->packet == nullptr || state->frame == nullptr) {
        return fail(CoreError::out_of_memory_in(name));
    }
    avcodec_parameters_to_context(state->decoder, state->container->streams[state->stream]->codecpar);
    // The searches take the cores; the decoder keeps to one thread.
    state->decoder->thread_count = 1;
    // Refuse forged frame sizes before the decoder allocates for them.
    state->decoder->max_pixels = static_cast<std::int64_t>(kLargestPicturePixels);
    if (int e = avcodec_open2(state->decoder, codec, nullptr); e < 0) {
        return fail(CoreError::media(fmt::format("{}: cannot decode the video ({})", name, av_message(e)),
                                     ErrorCategory::DamagedInput));
    }
    return VideoFrames(std::move(state));
}

std::int64_t VideoFrames::expected_frames() const { return state_->container->streams[state_->stream]->nb_frames; }

Result<std::optional<qr::CameraFrame>> VideoFrames::next() {
    State& s = *state_;
    while (!s.finished) {
        const int received = avcodec_receive_frame(s.decoder, s.frame);
        if (received == 0) {
            auto grey = grey_of(*s.frame);
            av_frame_unref(s.frame);
            if (!grey) return fail(grey.error());
            return std::optional<qr::CameraFrame>(std::move(*grey));
        }
        if (received == AVERROR_EOF) {
            s.finished = true;
            break;
        }
        if (received != AVERROR(EAGAIN))
            return fail(CoreError::media(fmt::format("video: {}", av_message(received)), ErrorCategory::DamagedInput));
        if (s.draining) {
            s.finished = true;
            break;
        }
        // The decoder wants input: the next packet of our stream, or the
        // end-of-stream signal that flushes what it still holds.
        const int read = av_read_frame(s.container, s.packet);
        if (read < 0) {
            s.draining = true;
            avcodec_send_packet(s.decoder, nullptr);
            continue;
        }
        if (s.packet->stream_index == s.stream) {
            const int sent = avcodec_send_packet(s.decoder, s.packet);
            // A damaged packet is skipped; the next key frame recovers.
            (void)sent;
        }
        av_packet_unref(s.packet);
    }
    return std::optional<qr::CameraFrame>{};
}

}  // namespace glint::media
