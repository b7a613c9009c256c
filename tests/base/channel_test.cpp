/*
 * Tests for three thread-safe containers: Channel, ChannelQueue and LatestSlot. Channel pairs
 * copyable senders with one receiver that drains batches. ChannelQueue is a bounded
 * multi-producer, multi-consumer queue with blocking push and pop, close, and a non-blocking
 * drop-oldest push. LatestSlot holds only the newest value. Short sleeps give threads time to
 * block before the tests check or wake them, and closing is shown to wake waiters and free values
 * still queued.
 */
#include "glint/base/channel.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace glint {
namespace {

using namespace std::chrono_literals;

TEST(Channel, ManySendersOneReceiverKeepsEachSendersOrder) {
    // make returns a sender and receiver pair; each worker lambda takes its own copy of the
    // sender.
    auto [sender, receiver] = Channel<std::pair<int, int>>::make();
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
    // drain returns whatever has arrived so far, possibly nothing, so the loop spins until all
    // 8000 values are counted. Senders may interleave, but each sender's i values must arrive in
    // order.
    while (received < threads * per_thread) {
        for (auto [t, i] : receiver.drain()) {
            ASSERT_EQ(i, next[t]);
            ++next[t];
            ++received;
        }
    }
    for (auto& w : workers) w.join();
    EXPECT_TRUE(receiver.drain().empty());
}

TEST(Channel, SendingAfterTheReceiverIsGoneDropsTheValue) {
    auto channel = Channel<std::shared_ptr<int>>::make();
    auto sender = channel.first;
    auto waiting = std::make_shared<int>(1);
    EXPECT_TRUE(sender.send(waiting));
    { auto receiver = std::move(channel.second); }
    EXPECT_EQ(waiting.use_count(), 1) << "the value still waiting is freed with the receiver";
    EXPECT_FALSE(sender.send(std::make_shared<int>(2)));
}

TEST(ChannelQueue, ManyProducersAndConsumersDeliverEachValueOnce) {
    // Capacity 4 against 9000 pushes makes producers block on a full queue often.
    ChannelQueue<int> queue(4);
    constexpr int producers = 3, consumers = 3, per_producer = 3000;
    std::vector<std::atomic<int>> seen(producers * per_producer);
    std::atomic<int> taken = 0;
    std::vector<std::thread> threads;
    threads.reserve(consumers);
    for (int c = 0; c < consumers; ++c) {
        threads.emplace_back([&] {
            // pop returns an empty optional once the queue is closed, which ends each consumer
            // loop.
            while (auto value = queue.pop()) {
                seen[*value].fetch_add(1);
                taken.fetch_add(1);
            }
        });
    }
    std::vector<std::thread> senders;
    senders.reserve(producers);
    for (int p = 0; p < producers; ++p) {
        senders.emplace_back([&, p] {
            for (int i = 0; i < per_producer; ++i) EXPECT_TRUE(queue.push(p * per_producer + i));
        });
    }
    for (auto& t : senders) t.join();
    // Closing discards what waits: first let the consumers take everything.
    while (taken.load() < producers * per_producer) std::this_thread::yield();
    queue.close();
    for (auto& t : threads) t.join();
    // Every value from 0 to 8999 must have been taken exactly once across the three consumers.
    for (std::size_t i = 0; i < seen.size(); ++i) ASSERT_EQ(seen[i].load(), 1) << "value " << i;
}

TEST(ChannelQueue, PushWaitsForRoomWhenFull) {
    ChannelQueue<int> queue(2);
    ASSERT_TRUE(queue.push(1));
    ASSERT_TRUE(queue.push(2));
    std::atomic<bool> pushed = false;
    std::thread producer([&] {
        queue.push(3);
        pushed = true;
    });
    // The sleep gives the producer time to block on the full queue; 50 ms is a timing allowance,
    // not a guarantee.
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(pushed) << "a full queue took a third value";
    EXPECT_EQ(queue.pop(), 1);
    producer.join();
    EXPECT_TRUE(pushed);
    // drain returns the remaining values in first-in, first-out order.
    EXPECT_EQ(queue.drain(), (std::vector<int>{2, 3}));
}

TEST(ChannelQueue, CloseWakesWaitersAndDiscardsWhatWaits) {
    ChannelQueue<std::shared_ptr<int>> full(1);
    auto waiting = std::make_shared<int>(1);
    ASSERT_TRUE(full.push(waiting));
    ChannelQueue<int> empty(1);
    // The starting values 7 and true differ from what close should produce, so the checks below
    // show that close really set nullopt and false.
    std::optional<int> popped = 7;
    bool pushed = true;
    std::thread consumer([&] { popped = empty.pop(); });
    std::thread producer([&] { pushed = full.push(std::make_shared<int>(2)); });
    // The sleep lets the consumer block on the empty queue and the producer on the full one before
    // both queues are closed.
    std::this_thread::sleep_for(20ms);
    empty.close();
    full.close();
    consumer.join();
    producer.join();
    EXPECT_FALSE(popped.has_value());
    EXPECT_FALSE(pushed);
    // Closing the full queue discarded its waiting pointer, so only the local reference is left.
    EXPECT_EQ(waiting.use_count(), 1);
    EXPECT_FALSE(full.try_pop().has_value());
    EXPECT_FALSE(empty.push(3));
    EXPECT_EQ(empty.push_dropping_oldest(4), 4) << "a closed queue hands the value back";
}

TEST(ChannelQueue, PushDroppingOldestNeverWaitsAndHandsBackWhatItDropped) {
    struct Case {
        std::size_t capacity;
        int pushes;
        std::vector<int> dropped;
        std::vector<int> kept;
    };
    // For example, with capacity 2 and pushes 1 to 5: pushing 3 finds the queue full and drops 1,
    // pushing 4 drops 2 and pushing 5 drops 3, leaving 4 and 5. kUnbounded never drops anything.
    const Case cases[] = {
        {1, 1, {}, {1}},
        {1, 3, {1, 2}, {3}},
        {2, 2, {}, {1, 2}},
        {2, 5, {1, 2, 3}, {4, 5}},
        {ChannelQueue<int>::kUnbounded, 5, {}, {1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        ChannelQueue<int> queue(c.capacity);
        std::vector<int> dropped;
        for (int i = 1; i <= c.pushes; ++i) {
            if (auto old = queue.push_dropping_oldest(i)) dropped.push_back(*old);
        }
        EXPECT_EQ(dropped, c.dropped) << "capacity " << c.capacity << ", pushes " << c.pushes;
        EXPECT_EQ(queue.drain(), c.kept) << "capacity " << c.capacity << ", pushes " << c.pushes;
    }
}

TEST(LatestSlot, PutReplacesTheWaitingValueAndTakeGetsTheNewest) {
    LatestSlot<int> slot;
    EXPECT_FALSE(slot.try_take().has_value());
    EXPECT_FALSE(slot.put(1).has_value());
    // put returns the value it replaced, or nothing when the slot was empty.
    EXPECT_EQ(slot.put(2), 1);
    EXPECT_EQ(slot.put(3), 2);
    EXPECT_EQ(slot.take(), 3);
    EXPECT_FALSE(slot.try_take().has_value());
}

TEST(LatestSlot, TakeWaitsForAValueOrTheClose) {
    LatestSlot<int> slot;
    std::optional<int> first, second = 9;
    std::atomic<bool> took_first = false;
    std::thread consumer([&] {
        first = slot.take();
        took_first = true;
        second = slot.take();
    });
    slot.put(5);
    while (!took_first) std::this_thread::yield();
    slot.close();
    consumer.join();
    EXPECT_EQ(first, 5);
    EXPECT_FALSE(second.has_value());
    EXPECT_EQ(slot.put(6), 6) << "a closed slot hands the value back";
}

}  // namespace
}  // namespace glint
