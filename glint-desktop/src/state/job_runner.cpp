/*
 * Runs work through the configured spawn hook, or else on a new job thread.
 */
#include "state/job_runner.hpp"

namespace glint::desktop {

void JobRunner::spawn(std::function<void()> work) {
    if (jobs_.spawn) {
        jobs_.spawn(std::move(work));
    } else {
        spawn_job_thread(std::move(work));
    }
}

}  // namespace glint::desktop
