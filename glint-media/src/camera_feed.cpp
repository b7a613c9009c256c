#include "glint/media/camera_feed.hpp"

#include <pthread.h>

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#include "glint/media/frame_memory.hpp"

namespace glint::media {
namespace {

// What the camera thread and the window share: the channel and the stop signal.
struct Channel {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<CameraShot> shots;
    bool window_gone = false;
    std::optional<CoreError> failure;
    SpareBuffers spares;
};

void run_camera(const std::shared_ptr<Channel>& channel, const SourceOpener& open,
                const std::function<void(const std::string&)>& report) {
    auto stop_with = [&](const CoreError& reason) {
        report("camera: " + reason.message());
        std::lock_guard lock(channel->mutex);
        channel->failure = reason;
    };
    auto stopped = [&] {
        std::lock_guard lock(channel->mutex);
        return channel->window_gone;
    };
    auto source = open ? open() : fail(CoreError::media("no camera", ErrorCategory::Unsupported));
    if (!source) return stop_with(source.error());
    while (!stopped()) {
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
        std::unique_lock lock(channel->mutex);
        channel->changed.wait(lock,
                              [&] { return channel->window_gone || channel->shots.size() < kQueuedCameraFrames; });
        if (channel->window_gone) return;
        channel->shots.push_back(std::move(shot));
    }
}

class ThreadFeed : public FrameFeed {
public:
    explicit ThreadFeed(std::shared_ptr<Channel> channel) : channel_(std::move(channel)) {}
    ~ThreadFeed() override {
        {
            std::lock_guard lock(channel_->mutex);
            channel_->window_gone = true;
            channel_->shots.clear();
        }
        channel_->changed.notify_all();
    }

    std::optional<CameraShot> take_newest() override {
        std::deque<CameraShot> waiting;
        {
            std::lock_guard lock(channel_->mutex);
            if (channel_->shots.empty()) return std::nullopt;
            waiting.swap(channel_->shots);
        }
        channel_->changed.notify_all();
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
        std::lock_guard lock(channel_->mutex);
        return channel_->failure;
    }

    void give_back(Bytes spent) override { channel_->spares.give_back(std::move(spent)); }

private:
    std::shared_ptr<Channel> channel_;
};

}  // namespace

std::unique_ptr<FrameFeed> start_camera(SourceOpener open, std::function<void(const std::string&)> report) {
    if (!report) report = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
    auto channel = std::make_shared<Channel>();
    try {
        std::thread([channel, open = std::move(open), report = std::move(report)] {
            pthread_setname_np(pthread_self(), "glint-camera");
            run_camera(channel, open, report);
        }).detach();
    } catch (const std::system_error&) {
        return nullptr;
    }
    return std::make_unique<ThreadFeed>(std::move(channel));
}

}  // namespace glint::media
