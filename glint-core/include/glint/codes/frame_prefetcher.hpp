#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "glint/base/core_error.hpp"
#include "glint/codes/frame_image.hpp"
#include "glint/codes/light_sender.hpp"

namespace glint::codes {

// One frame made ready for the screen: its codes and their image.
struct PreparedFrame {
    std::uint64_t index = 0;
    FrameCodes codes;
    RgbaImage image;
    std::optional<CoreError> error;  // making the codes failed; no image
};

// Makes the next frames of a sender on a worker thread, a few ahead of the
// one on screen, so the window's thread only swaps finished images. The
// frames are exactly the sender's; only when they are made changes.
class FramePrefetcher {
public:
    FramePrefetcher(LightSender sender, std::uint64_t first_frame, std::uint32_t pixels_per_module = 4,
                    std::uint32_t frames_ahead = 2);
    // Returns at once; the worker ends after the frame it is making.
    ~FramePrefetcher();
    FramePrefetcher(const FramePrefetcher&) = delete;
    FramePrefetcher& operator=(const FramePrefetcher&) = delete;

    // Frame `frame` if it is ready, without waiting. Frames before it are
    // discarded and the worker goes on with the frames after it; asking for
    // a frame out of sequence restarts the worker there.
    std::optional<PreparedFrame> try_take(std::uint64_t frame);
    // Frame `frame`, waiting for it if needed.
    PreparedFrame take(std::uint64_t frame);

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

// Makes one frame on the calling thread.
PreparedFrame prepare_frame(const LightSender& sender, std::uint64_t frame, std::uint32_t pixels_per_module);

}  // namespace glint::codes
