/*
 * Hashes a spool file on a worker thread while the file is still being written. arrived() raises
 * the written mark. run() reads each newly written span back with pread, in pieces of at most 1
 * MiB, feeds the hasher and the observer, then raises the hashed mark. digest() blocks until the
 * hashed mark reaches the asked end or a read fails. One mutex guards the marks, the stop flag and
 * the failure, and one condition variable signals every change; the destructor stops the worker
 * without waiting for unhashed bytes.
 */
#include "wifi/arrival_hasher.hpp"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>

#include "glint/base/posix_io.hpp"

namespace glint::wifi {

namespace {

constexpr std::size_t kPiece = 1 << 20;

}  // namespace

ArrivalHasher::ArrivalHasher(int fd, std::uint64_t end, ArrivalObserver observer)
    : fd_(fd), observer_(std::move(observer)), thread_([this] { run(); }) {
    arrived(end);
}

ArrivalHasher::~ArrivalHasher() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void ArrivalHasher::arrived(std::uint64_t end) {
    {
        std::lock_guard lock(mutex_);
        written_ = std::max(written_, end);
    }
    changed_.notify_all();
}

Result<Digest> ArrivalHasher::digest(std::uint64_t end) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return hashed_ >= end || failure_; });
    if (failure_) return fail(*failure_);
    return hasher_.finalize();
}

void ArrivalHasher::run() {
    pthread_setname_np(pthread_self(), "glint-recv-hash");
    Bytes piece(kPiece);
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return stopping_ || written_ > hashed_; });
        // Once dropped, what is left is nobody's concern.
        if (stopping_) return;
        const std::uint64_t from = hashed_;
        // Example: with 2.5 MiB written and nothing hashed, three turns read 1 MiB, 1 MiB and 0.5
        // MiB.
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, written_ - from));
        // The lock is dropped for the read so that arrived() and digest() callers are not held up
        // by disk I/O.
        lock.unlock();
        const auto got = repeat_until_done(want, [&](std::size_t done) {
            return ::pread(fd_, piece.data() + done, want - done, static_cast<off_t>(from + done));
        });
        const bool whole = got && *got == want;
        if (whole) {
            const ByteView bytes(piece.data(), want);
            hasher_.update(bytes);
            if (observer_) observer_(from, bytes);
        }
        lock.lock();
        if (!whole) failure_ = got ? CoreError::io("file ended early") : got.error();
        if (whole) hashed_ = from + want;
        changed_.notify_all();
        if (failure_) return;
    }
}

}  // namespace glint::wifi
