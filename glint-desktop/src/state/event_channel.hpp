#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace glint::desktop {

// An unbounded queue with any number of senders and one receiver. Sending
// never blocks for long and receiving never waits: the window thread takes
// what is there and moves on.
template <typename T>
class EventChannel {
    struct Shared {
        std::mutex mutex;
        std::deque<T> queue;
        bool receiver_alive = true;
    };

public:
    class Sender {
    public:
        // Queues the value. Returns false, dropping it, once the receiver is gone.
        bool send(T value) const {
            std::lock_guard lock(shared_->mutex);
            if (!shared_->receiver_alive) return false;
            shared_->queue.push_back(std::move(value));
            return true;
        }

    private:
        friend class EventChannel;
        explicit Sender(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
        std::shared_ptr<Shared> shared_;
    };

    class Receiver {
    public:
        Receiver(Receiver&&) noexcept = default;
        Receiver& operator=(Receiver&&) noexcept = default;
        Receiver(const Receiver&) = delete;
        Receiver& operator=(const Receiver&) = delete;
        ~Receiver() {
            if (!shared_) return;
            std::lock_guard lock(shared_->mutex);
            shared_->receiver_alive = false;
            shared_->queue.clear();
        }

        // Everything waiting right now, in the order sent.
        std::vector<T> drain() {
            std::deque<T> taken;
            {
                std::lock_guard lock(shared_->mutex);
                taken.swap(shared_->queue);
            }
            return std::vector<T>(std::make_move_iterator(taken.begin()), std::make_move_iterator(taken.end()));
        }

    private:
        friend class EventChannel;
        explicit Receiver(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
        std::shared_ptr<Shared> shared_;
    };

    static std::pair<Sender, Receiver> make() {
        auto shared = std::make_shared<Shared>();
        return {Sender(shared), Receiver(shared)};
    }
};

}  // namespace glint::desktop
