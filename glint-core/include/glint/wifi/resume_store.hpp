#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "glint/base/core_error.hpp"
#include "glint/base/descriptor.hpp"
#include "glint/base/hash.hpp"
#include "glint/base/spool_file.hpp"

namespace glint::wifi {

// What interrupted receives leave behind, so that the same receive started
// again (after Ctrl-C, a crash, a lost network) asks only for the rest.
//
// One folder holds one file per payload: the bytes received so far, in
// order, and nothing else. A file's name is a hash of the sender's identity
// (its name and address, never its PIN) and of the offered length and
// hash, so that only the same payload from the same sender picks it up. The
// folder is this user's alone: it is made 0700, and one that is a link,
// belongs to someone else or lets others in is not used. Files are opened
// without following links, 0600.

// The store's folder inside the folder items are saved in, so that a
// resumed payload is spooled on the file system it will be kept on.
inline constexpr std::string_view kResumeFolderName = ".glint-partial";

// What the store keeps at most; older or further files are swept.
struct ResumeLimits {
    std::chrono::seconds max_age = std::chrono::hours(24 * 7);
    std::size_t max_files = 4;
    // Room for the largest payload a receive accepts, and some.
    std::uint64_t max_bytes = 64ULL << 30;
};

// A payload's kept file, open for writing on, and how many of its first
// bytes were received before (0 for a new one).
struct KeptPayload {
    SpoolFile file;
    std::uint64_t length = 0;
};

class ResumeStore {
public:
    // Opens the store at `folder`, making it when missing, for payloads from
    // the sender `sender_identity`. Sweeps it by `limits` as of `now`.
    static Result<std::shared_ptr<ResumeStore>> open(
        const std::filesystem::path& folder, std::string sender_identity, const ResumeLimits& limits = {},
        std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

    // The file kept for the payload of `total` bytes with `hash`, made empty
    // when there is none. A kept file longer than `total` is emptied.
    Result<KeptPayload> take(std::uint64_t total, const Digest& hash);

    // Removes what is kept for that payload (it arrived whole, or what was
    // kept turned out not to be worth resuming from), and the folder when
    // nothing else is left in it.
    void forget(std::uint64_t total, const Digest& hash);

    // Removes kept files older than `limits.max_age`, then the oldest ones
    // past the count or size limit.
    void sweep(const ResumeLimits& limits, std::chrono::system_clock::time_point now);

    // The file name used for a payload (for tests and the sweep's pattern).
    std::string file_name(std::uint64_t total, const Digest& hash) const;

private:
    ResumeStore(std::filesystem::path folder, Descriptor descriptor, std::string sender_identity)
        : folder_(std::move(folder)), folder_fd_(std::move(descriptor)), sender_identity_(std::move(sender_identity)) {}

    std::filesystem::path folder_;
    Descriptor folder_fd_;
    std::string sender_identity_;
};

}  // namespace glint::wifi
