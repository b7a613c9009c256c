#pragma once

#include <exception>
#include <functional>
#include <new>
#include <string>
#include <type_traits>
#include <utility>

#include "glint/base/channel.hpp"
#include "state/job_event.hpp"
#include "state/jobs.hpp"
#include "state/text_format.hpp"

namespace glint::desktop {

// Starts the jobs of the flows: each job runs on its own thread with a copy of
// its request and sends exactly one final event back over the channel.
class JobRunner {
public:
    JobRunner(Jobs jobs, Channel<JobEvent>::Sender sender) : jobs_(std::move(jobs)), sender_(std::move(sender)) {}

    // Runs one of the job functions, e.g. start(&Jobs::lock, LockRequest{...}).
    // A job that is missing or throws still reports, so that its busy flag clears.
    template <typename Event, typename Request>
    void start(std::function<Event(Request)> Jobs::*which, Request request);

    // The functions that run on the window thread (reading a pack, the recent store).
    const Jobs& jobs() const { return jobs_; }
    // A sender for background work outside the jobs (Wi-Fi workers, the file dialogs).
    const Channel<JobEvent>::Sender& sender() const { return sender_; }
    // Runs work outside the job functions the way jobs run (its own thread by default).
    void spawn(std::function<void()> work);

private:
    Jobs jobs_;
    Channel<JobEvent>::Sender sender_;
};

namespace detail {

// The final event of a job that failed before it could report.
template <typename Event, typename Request>
Event failed_event(const Request& request, std::string text) {
    if constexpr (std::is_same_v<Event, PhotoDone>) {
        return PhotoDone{request.generation, std::unexpected(std::move(text))};
    } else if constexpr (std::is_same_v<Event, LockDone>) {
        return LockDone{std::unexpected(std::move(text)), request.next};
    } else if constexpr (std::is_same_v<Event, PaperDone>) {
        return PaperDone{std::unexpected(std::move(text)), request.protected_payload};
    } else if constexpr (requires { request.ticket; }) {
        return Event{std::unexpected(std::move(text)), request.ticket};
    } else {
        return Event{std::unexpected(std::move(text))};
    }
}

}  // namespace detail

template <typename Event, typename Request>
void JobRunner::start(std::function<Event(Request)> Jobs::*which, Request request) {
    std::uint64_t generation = 0;
    if constexpr (requires { request.generation; }) generation = request.generation;
    auto work = [job = jobs_.*which, request = std::move(request), sender = sender_, generation]() mutable {
        Event event = [&]() -> Event {
            if (!job) return detail::failed_event<Event>(request, "This is not available yet.");
            try {
                return job(std::move(request));
            } catch (const std::bad_alloc&) {
                return detail::failed_event<Event>(request, "Not enough memory.");
            } catch (const std::exception& error) {
                return detail::failed_event<Event>(request, capitalize_first(error.what()));
            }
        }();
        if constexpr (requires { event.generation; }) {
            event.generation = generation;
        } else {
            (void)generation;  // only events that carry one are stamped
        }
        sender.send(std::move(event));
    };
    spawn(std::move(work));
}

}  // namespace glint::desktop
