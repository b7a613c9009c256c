#include "glint/base/thread.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <array>
#include <memory>
#include <string>

#include "glint/base/channel.hpp"

namespace glint {
namespace {

TEST(SpawnNamedThread, TheBodyRunsOnAThreadOfThatName) {
    // The longest name a thread can carry (15 bytes); a longer one would be refused.
    for (const char* name : {"glint-job", "glint-wifi-hash"}) {
        // Shared: the detached thread may still be inside put() when take() returns.
        auto seen = std::make_shared<LatestSlot<std::string>>();
        spawn_named_thread(name, [seen] {
            std::array<char, 16> buffer{};
            pthread_getname_np(pthread_self(), buffer.data(), buffer.size());
            seen->put(buffer.data());
        });
        EXPECT_EQ(seen->take(), name);
    }
}

}  // namespace
}  // namespace glint
