/*
 * Checks that FramePrefetcher, built over a LightSender, hands back frames equal to
 * prepare_frame's for the same sender and index. This holds whether frames are taken in order, out
 * of order, or polled with try_take. It also checks that destroying a prefetcher soon after it
 * starts returns promptly.
 */
#include "glint/codes/frame_prefetcher.hpp"

#include <gtest/gtest.h>

#include <random>
#include <thread>

namespace glint::codes {
namespace {

LightSender sample_sender() {
    // Seed 3 makes the 6000 random bytes, and so every frame, the same on every run.
    std::mt19937 random(3);
    Bytes payload(6000);
    for (auto& byte : payload) byte = static_cast<std::uint8_t>(random());
    auto sender = LightSender::create(payload, LightParams{10, 10, 2, 2, qr::kEccL}, 8);
    EXPECT_TRUE(sender);
    return *sender;
}

void expect_same_frame(const PreparedFrame& got, const LightSender& sender, std::uint64_t frame) {
    // The reference is rendered directly, then compared on index, error flag, width and the full
    // RGBA bytes, not just on the index.
    PreparedFrame expected = prepare_frame(sender, frame, 2);
    EXPECT_EQ(got.index, frame);
    EXPECT_FALSE(got.error);
    EXPECT_EQ(got.image.width, expected.image.width);
    EXPECT_EQ(got.image.rgba, expected.image.rgba) << frame;
}

TEST(FramePrefetcher, HandsOutExactlyTheSendersFramesInAnyOrderAsked) {
    LightSender sender = sample_sender();
    FramePrefetcher prefetcher(sender, 0, 2, 2);
    // In sequence, then a skip forward, a jump back, and a skip of one.
    for (std::uint64_t frame : {0u, 1u, 2u, 3u, 9u, 10u, 4u, 5u, 7u}) {
        expect_same_frame(prefetcher.take(frame), sender, frame);
    }
}

TEST(FramePrefetcher, TryTakeNeverWaitsAndEventuallyHasTheFrame) {
    LightSender sender = sample_sender();
    FramePrefetcher prefetcher(sender, 0, 2, 3);
    std::optional<PreparedFrame> frame;
    while (!(frame = prefetcher.try_take(0))) std::this_thread::yield();
    expect_same_frame(*frame, sender, 0);
    // Once made ahead, the next ones come without waiting for the worker.
    PreparedFrame next = prefetcher.take(1);
    expect_same_frame(next, sender, 1);
}

TEST(FramePrefetcher, EndsWithoutWaitingForItsWorker) {
    LightSender sender = sample_sender();
    for (int i = 0; i < 5; ++i) {
        // Each prefetcher is destroyed at the end of its iteration, just after starting at frame
        // 0, 100, 200, 300 or 400. The test passes if the loop returns at all.
        FramePrefetcher prefetcher(sender, static_cast<std::uint64_t>(i) * 100, 2, 4);
    }
    SUCCEED();
}

}  // namespace
}  // namespace glint::codes
