#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "glint/base/core_error.hpp"
#include "glint/base/hash.hpp"
#include "glint/wifi/transfer.hpp"

namespace glint::wifi {

// Hashes what a receive writes into its spool file on a thread of its own,
// reading each piece back once it is written (it is still in the page
// cache), so that the connection's thread only reads, opens and writes.
class ArrivalHasher {
public:
    // Hashes the file `fd` from offset 0 as far as arrived() says; `end`
    // bytes are written already.
    ArrivalHasher(int fd, std::uint64_t end, ArrivalObserver observer);
    ~ArrivalHasher();
    ArrivalHasher(const ArrivalHasher&) = delete;
    ArrivalHasher& operator=(const ArrivalHasher&) = delete;

    // Bytes [0, end) of the file are written.
    void arrived(std::uint64_t end);
    // Waits until bytes [0, end) are hashed; their BLAKE3 hash, or why the
    // file could not be read back.
    Result<Digest> digest(std::uint64_t end);

private:
    void run();

    int fd_;
    ArrivalObserver observer_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::uint64_t written_ = 0;
    std::uint64_t hashed_ = 0;
    bool stopping_ = false;
    std::optional<CoreError> failure_;
    Blake3Hasher hasher_;
    std::thread thread_;  // last: starts once everything above is made
};

}  // namespace glint::wifi
