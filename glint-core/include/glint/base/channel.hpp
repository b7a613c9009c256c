#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace glint {

// A queue between threads, with any number of producers and consumers. It
// holds at most `capacity` values; closing it discards what waits and wakes
// everyone, and from then on nothing goes in or comes out. Values are
// destroyed outside the lock, so a large buffer is never freed while another
// thread waits for the queue. A sender may still be inside push when the value it
// pushed has been taken: share the queue (a shared_ptr) with every thread
// that uses it, or outlive them.
template <typename T>
class ChannelQueue {
public:
    static constexpr std::size_t kUnbounded = std::numeric_limits<std::size_t>::max();

    explicit ChannelQueue(std::size_t capacity = kUnbounded) : capacity_(capacity == 0 ? 1 : capacity) {}
    ChannelQueue(const ChannelQueue&) = delete;
    ChannelQueue& operator=(const ChannelQueue&) = delete;

    // Waits for room, then queues the value. False, dropping the value, once closed.
    bool push(T value) {
        {
            std::unique_lock lock(mutex_);
            room_.wait(lock, [&] { return closed_ || values_.size() < capacity_; });
            if (closed_) return false;
            values_.push_back(std::move(value));
        }
        ready_.notify_one();
        return true;
    }

    // Queues the value without waiting: when full, the oldest value makes
    // room and is handed back, so its buffers can be used again. Once
    // closed, the value itself comes back.
    std::optional<T> push_dropping_oldest(T value) {
        std::optional<T> dropped;
        {
            std::lock_guard lock(mutex_);
            if (closed_) return value;
            if (values_.size() >= capacity_) {
                dropped.emplace(std::move(values_.front()));
                values_.pop_front();
            }
            values_.push_back(std::move(value));
        }
        ready_.notify_one();
        return dropped;
    }

    // Waits for a value; nothing once closed.
    std::optional<T> pop() {
        std::optional<T> value;
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [&] { return closed_ || !values_.empty(); });
            if (closed_) return std::nullopt;
            value.emplace(std::move(values_.front()));
            values_.pop_front();
        }
        room_.notify_one();
        return value;
    }

    // The oldest value, without waiting.
    std::optional<T> try_pop() {
        std::optional<T> value;
        {
            std::lock_guard lock(mutex_);
            if (values_.empty()) return std::nullopt;
            value.emplace(std::move(values_.front()));
            values_.pop_front();
        }
        room_.notify_one();
        return value;
    }

    // Everything waiting, oldest first, without waiting.
    std::vector<T> drain() {
        std::deque<T> taken;
        {
            std::lock_guard lock(mutex_);
            taken.swap(values_);
        }
        room_.notify_all();
        return std::vector<T>(std::make_move_iterator(taken.begin()), std::make_move_iterator(taken.end()));
    }

    void close() {
        std::deque<T> discarded;
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
            discarded.swap(values_);
        }
        ready_.notify_all();
        room_.notify_all();
    }

    bool closed() const {
        std::lock_guard lock(mutex_);
        return closed_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable ready_;  // a value came, or the queue closed
    std::condition_variable room_;  // a value left, or the queue closed
    std::deque<T> values_;
    const std::size_t capacity_;
    bool closed_ = false;
};

// A slot that holds the newest value only: putting a value replaces the one
// still waiting, which comes back to the caller (its buffers can be used
// again). A consumer never works on a value while a newer one waits.
template <typename T>
class LatestSlot {
public:
    // The value it replaced; the value itself once closed.
    std::optional<T> put(T value) { return queue_.push_dropping_oldest(std::move(value)); }
    // Waits for a value; nothing once closed.
    std::optional<T> take() { return queue_.pop(); }
    std::optional<T> try_take() { return queue_.try_pop(); }
    void close() { queue_.close(); }
    bool closed() const { return queue_.closed(); }

private:
    ChannelQueue<T> queue_{1};
};

// An unbounded channel whose one receiver is the owner of the values (the
// window's event loop): senders never wait, the receiver takes what is there
// and moves on, and once the receiver is gone sending drops the value.
template <typename T>
class Channel {
    using Queue = ChannelQueue<T>;

public:
    class Sender {
    public:
        // Queues the value. Returns false, dropping it, once the receiver is gone.
        bool send(T value) const { return queue_->push(std::move(value)); }

    private:
        friend class Channel;
        explicit Sender(std::shared_ptr<Queue> queue) : queue_(std::move(queue)) {}
        std::shared_ptr<Queue> queue_;
    };

    class Receiver {
    public:
        Receiver(Receiver&&) noexcept = default;
        Receiver& operator=(Receiver&& other) noexcept {
            if (this != &other) {
                if (queue_) queue_->close();
                queue_ = std::move(other.queue_);
            }
            return *this;
        }
        Receiver(const Receiver&) = delete;
        Receiver& operator=(const Receiver&) = delete;
        ~Receiver() {
            if (queue_) queue_->close();
        }

        // Everything waiting right now, in the order sent.
        std::vector<T> drain() { return queue_->drain(); }

    private:
        friend class Channel;
        explicit Receiver(std::shared_ptr<Queue> queue) : queue_(std::move(queue)) {}
        std::shared_ptr<Queue> queue_;
    };

    static std::pair<Sender, Receiver> make() {
        auto queue = std::make_shared<Queue>();
        return {Sender(queue), Receiver(queue)};
    }
};

}  // namespace glint
