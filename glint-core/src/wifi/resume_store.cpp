/*
 * Keeps partly received payloads as files in a private folder so a later fetch can pick up where
 * one stopped. Each file name comes from a keyed BLAKE3 hash of the sender identity, the payload
 * length and its digest, so the same offer from the same sender maps to the same file. open makes
 * or checks the folder and sweeps it by age, count and bytes. take opens or creates the file and
 * reports how many bytes it already holds, and forget removes it. Every file call goes through the
 * folder descriptor, symlinks are not followed, and only single-link plain files of the effective
 * user count.
 */
#include "glint/wifi/resume_store.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "glint/base/byte_order.hpp"

namespace glint::wifi {

namespace {

constexpr std::string_view kSuffix = ".part";
// Hex digits of a file's name: 128 bits of the key hash.
constexpr std::size_t kNameDigits = 32;

// Accepts exactly 32 lowercase hex digits followed by ".part"; uppercase digits or any other
// length are not kept files.
bool is_kept_file_name(std::string_view name) {
    if (name.size() != kNameDigits + kSuffix.size() || !name.ends_with(kSuffix)) return false;
    return std::all_of(name.begin(), name.begin() + kNameDigits,
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Only a plain file of this user's, with no other name, is a kept payload:
// anything else found under a kept name is left alone and not written.
bool is_own_plain_file(const struct stat& info) {
    return S_ISREG(info.st_mode) && info.st_uid == ::geteuid() && info.st_nlink == 1;
}

std::chrono::system_clock::time_point modified_at(const struct stat& info) {
    return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
        std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
}

// An existing folder is accepted, but only if it belongs to the effective user and has no group or
// other permission bits; O_NOFOLLOW refuses a symlink in place of the folder.
Result<Descriptor> open_private_folder(const std::filesystem::path& folder) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return fail(CoreError::io_errno(errno));
    Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) return fail(CoreError::io_errno(errno));
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return fail(CoreError::io_errno(errno));
    if (info.st_uid != ::geteuid() || (info.st_mode & 077) != 0) {
        return fail(CoreError::io(folder.string() + " is not this user's private folder"));
    }
    return fd;
}

struct KeptEntry {
    std::string name;
    std::uint64_t size = 0;
    std::chrono::system_clock::time_point modified;
};

std::vector<KeptEntry> kept_entries(int folder_fd) {
    std::vector<KeptEntry> entries;
    // fdopendir takes over the descriptor it is given and closedir closes it, so a fresh one is
    // opened here to leave folder_fd_ open.
    const int listing_fd = ::openat(folder_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing_fd < 0) return entries;
    DIR* listing = ::fdopendir(listing_fd);
    if (listing == nullptr) {
        ::close(listing_fd);
        return entries;
    }
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (!is_kept_file_name(name)) continue;
        struct stat info {};
        // AT_SYMLINK_NOFOLLOW stats a symlink itself, which then fails the plain-file test and is
        // skipped rather than followed.
        if (::fstatat(folder_fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !is_own_plain_file(info)) continue;
        entries.push_back({std::string(name), static_cast<std::uint64_t>(info.st_size), modified_at(info)});
    }
    ::closedir(listing);
    return entries;
}

}  // namespace

Result<std::shared_ptr<ResumeStore>> ResumeStore::open(const std::filesystem::path& folder, std::string sender_identity,
                                                       const ResumeLimits& limits,
                                                       std::chrono::system_clock::time_point now) {
    auto fd = open_private_folder(folder);
    if (!fd) return fail(fd.error());
    std::shared_ptr<ResumeStore> store(new ResumeStore(folder, std::move(*fd), std::move(sender_identity)));
    // Every open first removes what the limits no longer allow.
    store->sweep(limits, now);
    return store;
}

std::string ResumeStore::file_name(std::uint64_t total, const Digest& hash) const {
    // Length-prefixed identity, so that no two (identity, payload) pairs
    // hash the same bytes.
    Bytes key;
    std::uint8_t number[8];
    // The identity's length goes first as 8 little-endian bytes, then the identity, the total as 8
    // bytes, and the digest.
    byte_order::store_le(number, sender_identity_.size(), 8);
    key.insert(key.end(), number, number + 8);
    key.insert(key.end(), sender_identity_.begin(), sender_identity_.end());
    byte_order::store_le(number, total, 8);
    key.insert(key.end(), number, number + 8);
    key.insert(key.end(), hash.begin(), hash.end());
    const Digest name = blake3_derive_key("glintpost resume store v1 file name", key);
    // Only the first 16 bytes of the derived key are used, giving the 32 hex digits that
    // is_kept_file_name expects.
    return to_hex(ByteView(name.data(), kNameDigits / 2)) + std::string(kSuffix);
}

Result<KeptPayload> ResumeStore::take(std::uint64_t total, const Digest& hash) {
    const std::string name = file_name(total, hash);
    // O_CREAT gives a missing file as an empty 0600 one, which reports length 0; O_NOFOLLOW makes
    // a symlink under this name fail.
    Descriptor fd(::openat(folder_fd_.get(), name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.valid()) return fail(CoreError::io_errno(errno));
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return fail(CoreError::io_errno(errno));
    if (!is_own_plain_file(info)) return fail(CoreError::io(name + " is not a kept payload"));
    auto length = static_cast<std::uint64_t>(info.st_size);
    // A file longer than the payload cannot be a prefix of it and starts over; e.g. total 100 and
    // 120 bytes on disk truncates to 0.
    if (length > total) {
        if (::ftruncate(fd.get(), 0) != 0) return fail(CoreError::io_errno(errno));
        length = 0;
    }
    // Its age counts from its last use.
    (void)::futimens(fd.get(), nullptr);
    auto file = SpoolFile::adopt(std::move(fd));
    if (!file) return fail(file.error());
    return KeptPayload{std::move(*file), length};
}

void ResumeStore::forget(std::uint64_t total, const Digest& hash) {
    (void)::unlinkat(folder_fd_.get(), file_name(total, hash).c_str(), 0);
    // Fails, as it should, while anything else is kept.
    (void)::rmdir(folder_.c_str());
}

void ResumeStore::sweep(const ResumeLimits& limits, std::chrono::system_clock::time_point now) {
    auto entries = kept_entries(folder_fd_.get());
    // Newest first, so the files that lose out once the count or byte limits are reached are the
    // oldest ones.
    std::sort(entries.begin(), entries.end(),
              [](const KeptEntry& a, const KeptEntry& b) { return a.modified > b.modified; });
    std::size_t kept = 0;
    std::uint64_t kept_bytes = 0;
    for (const KeptEntry& entry : entries) {
        const bool fresh = now - entry.modified < limits.max_age;
        // kept_bytes only grows by sizes that fitted, so it never exceeds max_bytes and the
        // subtraction cannot wrap. A file too big to fit does not stop smaller, older ones: with 2
        // files and 100 bytes allowed, sizes 60, 50, 30 keep 60 and 30 and remove 50.
        const bool fits = kept < limits.max_files && entry.size <= limits.max_bytes - kept_bytes;
        if (fresh && fits) {
            ++kept;
            kept_bytes += entry.size;
            continue;
        }
        (void)::unlinkat(folder_fd_.get(), entry.name.c_str(), 0);
    }
}

}  // namespace glint::wifi
