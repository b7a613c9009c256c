/*
 * Checks the channel made by EventChannel::make: senders copied into several threads reach one
 * receiver in each sender's own order, and a send after the receiver is destroyed returns false.
 */
#include <gtest/gtest.h>

#include <thread>

#include "state/event_channel.hpp"

namespace glint::desktop {
namespace {

TEST(EventChannel, ManySendersOneReceiverKeepsEachSendersOrder) {
    auto [sender, receiver] = EventChannel<std::pair<int, int>>::make();
    constexpr int threads = 4, per_thread = 2000;
    std::vector<std::thread> workers;
    workers.reserve(threads);
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([sender, t] {
            for (int i = 0; i < per_thread; ++i) sender.send({t, i});
        });
    }
    std::vector<int> next(threads, 0);
    int received = 0;
    while (received < threads * per_thread) {
        // drain may return an empty batch while the workers still run, so the loop spins until all
        // 8000 pairs (4 threads × 2000) have come, and each thread's indices must arrive as 0, 1,
        // 2 and so on.
        for (auto [t, i] : receiver.drain()) {
            ASSERT_EQ(i, next[t]);
            ++next[t];
            ++received;
        }
    }
    for (auto& w : workers) w.join();
    EXPECT_TRUE(receiver.drain().empty());
}

TEST(EventChannel, SendingAfterTheReceiverIsGoneDropsTheValue) {
    auto channel = EventChannel<int>::make();
    auto sender = channel.first;
    EXPECT_TRUE(sender.send(1));
    { auto receiver = std::move(channel.second); }
    EXPECT_FALSE(sender.send(2));
}

}  // namespace
}  // namespace glint::desktop
