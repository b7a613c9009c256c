/*
 * Puts a payload behind one read-at-offset interface, whether its bytes sit in caller-owned
 * memory, in memory the source owns, or in a spool file. Each source checks that the requested
 * range lies within its size before copying, so a read that would run past the end fails with an
 * I/O error rather than coming back short. The factory functions hand back pointers to the
 * anonymous implementations. hash_source reads any source in pieces of at most 1 MiB through one
 * reused buffer and feeds them to BLAKE3.
 */
#include "glint/wifi/payload_source.hpp"

#include <algorithm>
#include <cstring>

namespace glint::wifi {

namespace {

// Borrows its bytes: whoever passes the view must keep them alive as long as the source.
class ViewSource : public PayloadSource {
public:
    explicit ViewSource(ByteView bytes) : bytes_(bytes) {}
    std::uint64_t size() const override { return bytes_.size(); }
    Result<void> read(std::uint64_t offset, std::span<std::uint8_t> out) const override {
        // The second test runs only once offset <= size is known, so size - offset cannot wrap;
        // e.g. size 10, offset 8, 3 bytes wanted fails.
        if (offset > bytes_.size() || out.size() > bytes_.size() - offset) return fail(CoreError::io("read past end"));
        if (!out.empty()) std::memcpy(out.data(), bytes_.data() + offset, out.size());
        return {};
    }

private:
    ByteView bytes_;
};

// The base is built before the member, so the view is taken from the parameter and the member then
// takes over that same storage.
class OwnedSource : public ViewSource {
public:
    explicit OwnedSource(Bytes&& bytes) : ViewSource(ByteView(bytes)), bytes_(std::move(bytes)) {}

private:
    Bytes bytes_;  // moving a vector keeps its storage, so the view stays valid
};

class FileSource : public PayloadSource {
public:
    FileSource(std::shared_ptr<const SpoolFile> file, std::uint64_t size) : file_(std::move(file)), size_(size) {}
    std::uint64_t size() const override { return size_; }
    Result<void> read(std::uint64_t offset, std::span<std::uint8_t> out) const override {
        // Same range check as the in-memory source, against the size recorded at creation rather
        // than the file's current length.
        if (offset > size_ || out.size() > size_ - offset) return fail(CoreError::io("read past end"));
        return file_->read_at(offset, out);
    }

private:
    std::shared_ptr<const SpoolFile> file_;
    std::uint64_t size_;
};

}  // namespace

std::shared_ptr<const PayloadSource> bytes_source(Bytes bytes) {
    return std::make_shared<const OwnedSource>(std::move(bytes));
}

std::unique_ptr<const PayloadSource> view_source(ByteView bytes) { return std::make_unique<const ViewSource>(bytes); }

Result<std::shared_ptr<const PayloadSource>> file_source(SpoolFile file) {
    return file_source(std::make_shared<const SpoolFile>(std::move(file)));
}

Result<std::shared_ptr<const PayloadSource>> file_source(std::shared_ptr<const SpoolFile> file) {
    if (!file) return fail(CoreError::io("no file"));
    // The size is read once here and fixed in the source for all later reads.
    const auto size = file->size();
    if (!size) return fail(size.error());
    return std::shared_ptr<const PayloadSource>(std::make_shared<const FileSource>(std::move(file), *size));
}

Result<Digest> hash_source(const PayloadSource& source) {
    constexpr std::size_t kPiece = 1 << 20;
    // Buffer is min(1 MiB, size), so an empty source allocates nothing, the loop never runs, and
    // the digest is that of no input.
    Bytes piece(static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, source.size())));
    Blake3Hasher hasher;
    for (std::uint64_t done = 0; done < source.size();) {
        // Only the last piece is short; e.g. 2.5 MiB reads as 1 MiB, 1 MiB, 0.5 MiB.
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), source.size() - done));
        if (auto read = source.read(done, std::span(piece.data(), want)); !read) return fail(read.error());
        hasher.update(ByteView(piece.data(), want));
        done += want;
    }
    return hasher.finalize();
}

}  // namespace glint::wifi
