#include "glint/media/camera_feed.hpp"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "glint/base/channel.hpp"
#include "glint/base/thread.hpp"
#include "glint/media/frame_memory.hpp"

namespace glint::media {
namespace {

// What the camera thread and the window share: the shots on their way (the
// camera thread waits while two are waiting; closing them is the stop
// signal), why the camera stopped, and the buffers going round.
struct CameraChannel {
    ChannelQueue<CameraShot> shots{kQueuedCameraFrames};
    std::mutex failure_mutex;
    std::optional<CoreError> failure;
    SpareBuffers spares;
};

void run_camera(const std::shared_ptr<CameraChannel>& channel, const SourceOpener& open,
                const std::function<void(const std::string&)>& report) {
    auto stop_with = [&](const CoreError& reason) {
        report("camera: " + reason.message());
        std::lock_guard lock(channel->failure_mutex);
        channel->failure = reason;
    };
    auto source = open ? open() : fail(CoreError::media("no camera", ErrorCategory::Unsupported));
    if (!source) return stop_with(source.error());
    while (!channel->shots.closed()) {
        auto frame = (*source)->next_frame();
        if (!frame) return stop_with(frame.error());
        if (!*frame) {
            std::this_thread::sleep_for(kGrabRetryPause);
            continue;
        }
        CameraShot shot{std::move(**frame), {}, std::chrono::steady_clock::now()};
        // The shot goes out in buffers of the round, which come back here;
        // the source's own buffer is freed on this thread.
        Bytes pixels = channel->spares.take(shot.frame.pixels.size());
        if (!pixels.empty()) std::memcpy(pixels.data(), shot.frame.pixels.data(), pixels.size());
        shot.frame.pixels.swap(pixels);
        shot.preview = channel->spares.take(shot.frame.pixels.size());
        if (!shot.preview.empty()) std::memcpy(shot.preview.data(), shot.frame.pixels.data(), shot.preview.size());
        if (!channel->shots.push(std::move(shot))) return;
    }
}

class ThreadFeed : public FrameFeed {
public:
    explicit ThreadFeed(std::shared_ptr<CameraChannel> channel) : channel_(std::move(channel)) {}
    ~ThreadFeed() override { channel_->shots.close(); }

    std::optional<CameraShot> take_newest() override {
        std::vector<CameraShot> waiting = channel_->shots.drain();
        if (waiting.empty()) return std::nullopt;
        std::optional<CameraShot> newest(std::move(waiting.back()));
        waiting.pop_back();
        // Older shots are skipped; their buffers go round again.
        for (CameraShot& older : waiting) {
            give_back(std::move(older.frame.pixels));
            give_back(std::move(older.preview));
        }
        return newest;
    }

    std::optional<CoreError> failure() const override {
        std::lock_guard lock(channel_->failure_mutex);
        return channel_->failure;
    }

    void give_back(Bytes spent) override { channel_->spares.give_back(std::move(spent)); }

private:
    std::shared_ptr<CameraChannel> channel_;
};

}  // namespace

std::unique_ptr<FrameFeed> start_camera(SourceOpener open, std::function<void(const std::string&)> report) {
    if (!report) report = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
    auto channel = std::make_shared<CameraChannel>();
    spawn_named_thread("glint-camera", [channel, open = std::move(open), report = std::move(report)] {
        run_camera(channel, open, report);
    });
    return std::make_unique<ThreadFeed>(std::move(channel));
}

}  // namespace glint::media
