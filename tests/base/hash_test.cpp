#include "glint/base/hash.hpp"

#include <gtest/gtest.h>

#include <array>
#include <thread>
#include <vector>

namespace glint {
namespace {

// Each test runs in its own process, so these threads make the process's
// first hashes, all at once: the BLAKE3 code chooses its CPU kernels on first
// use, and under ThreadSanitizer any unguarded write of that choice shows.
TEST(Blake3Threads, ThreadsThatHashFirstAllAtOnceAgree) {
    constexpr std::size_t kThreads = 8;
    const Bytes data(5000, 0x5A);
    std::array<Digest, kThreads> digests{};
    std::array<Digest, kThreads> streamed{};
    {
        std::vector<std::jthread> threads;
        threads.reserve(kThreads);
        for (std::size_t i = 0; i < kThreads; ++i) {
            threads.emplace_back([&, i] {
                if (i % 2 == 0) {
                    digests[i] = blake3(data);
                    Blake3Hasher hasher;
                    hasher.update(data);
                    streamed[i] = hasher.finalize();
                } else {
                    Blake3Hasher hasher;
                    hasher.update(data);
                    streamed[i] = hasher.finalize();
                    digests[i] = blake3(data);
                }
            });
        }
    }
    for (std::size_t i = 0; i < kThreads; ++i) {
        EXPECT_EQ(digests[i], digests[0]) << i;
        EXPECT_EQ(streamed[i], digests[0]) << i;
    }
}

}  // namespace
}  // namespace glint
