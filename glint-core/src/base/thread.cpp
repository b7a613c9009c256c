/*
 * Starts a detached thread that sets its own name and then runs the body; failing to create the
 * thread is fatal, reported on stderr before abort.
 */
#include "glint/base/thread.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

namespace glint {

void spawn_named_thread(const char* name, std::function<void()> body) {
    try {
        std::thread([name, body = std::move(body)] {
            pthread_setname_np(pthread_self(), name);
            body();
        }).detach();
    } catch (const std::system_error& error) {
        std::fprintf(stderr, "glint: cannot start the thread %s: %s\n", name, error.what());
        std::abort();
    }
}

}  // namespace glint
