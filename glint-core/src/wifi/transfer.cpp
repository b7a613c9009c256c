#include "glint/wifi/transfer.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cerrno>

#include <array>
#include <chrono>
#include <cstring>
#include <expected>
#include <variant>

#include <fmt/format.h>

#include "glint/base/byte_order.hpp"
#include "glint/wifi/resume_store.hpp"
#include "glint/wifi/secret.hpp"
#include "wifi/arrival_hasher.hpp"

namespace glint::wifi {

namespace {

constexpr std::size_t kOfferSize = 41;
constexpr std::size_t kResumeRequestSize = 9;
constexpr std::size_t kChunkHeaderSize = 9;
// How long a receiver that stopped keeps reading, so that the chunk the
// sender is writing completes and the sender reads Stop rather than a reset.
constexpr auto kStopLinger = std::chrono::milliseconds(2000);

constexpr std::uint8_t type_byte(TransferMessage type) { return static_cast<std::uint8_t>(type); }

Result<void> send_type_only(FastSession& session, TransferMessage type) {
    const std::uint8_t byte = type_byte(type);
    return send_message(session, ByteView(&byte, 1));
}

// --- offer side ---

Result<void> send_offer(FastSession& session, std::uint64_t total, const Digest& hash) {
    std::array<std::uint8_t, kOfferSize> message;
    message[0] = type_byte(TransferMessage::Offer);
    byte_order::store_le(&message[1], total, 8);
    std::memcpy(&message[9], hash.data(), hash.size());
    return send_message(session, message);
}

bool is_stop(ByteView message) { return message.size() == 1 && message[0] == type_byte(TransferMessage::Stop); }

Result<std::uint64_t> receive_resume_request(FastSession& session, std::uint64_t total) {
    const auto message = receive_message(session);
    if (!message) return fail(message.error());
    if (is_stop(*message)) return fail(receiver_stopped());
    if (message->size() != kResumeRequestSize || (*message)[0] != type_byte(TransferMessage::ResumeRequest)) {
        return fail(CoreError::fast(WifiReason::Declined, "peer declined"));
    }
    const std::uint64_t offset = byte_order::load_le(message->data() + 1, 8);
    if (offset > total) return fail(CoreError::fast("bad resume offset"));
    return offset;
}

// The receiving side says nothing while chunks flow, except Stop. A waiting
// message is read without blocking; a closed connection surfaces as the
// read's I/O error.
Result<void> check_for_stop(FastSession& session) {
    pollfd waiting{session.socket.socket.get(), POLLIN, 0};
    if (::poll(&waiting, 1, 0) <= 0) return {};
    const auto message = receive_message(session);
    if (!message) return fail(message.error());
    if (is_stop(*message)) return fail(receiver_stopped());
    return fail(CoreError::fast("unexpected fast message"));
}

Result<void> send_chunks(FastSession& session, const PayloadSource& payload, std::uint64_t offset,
                         const TransferProgress& progress) {
    const std::uint64_t total = payload.size();
    while (offset < total) {
        const std::size_t length =
            static_cast<std::size_t>(std::min<std::uint64_t>(kTransferChunkSize, total - offset));
        const auto fill = [&](std::span<std::uint8_t> text) {
            text[0] = type_byte(TransferMessage::Chunk);
            byte_order::store_le(&text[1], offset, 8);
            return payload.read(offset, text.subspan(kChunkHeaderSize));
        };
        if (auto sent = send_message_filled(session, kChunkHeaderSize + length, fill); !sent) return sent;
        offset += length;
        if (progress) progress(offset, total);
        if (auto going_on = check_for_stop(session); !going_on) return going_on;
    }
    return {};
}

Result<void> receive_receipt(FastSession& session) {
    const auto message = receive_message(session);
    if (!message) return fail(message.error());
    // The receiver stopped before the last chunks reached it.
    if (is_stop(*message)) return fail(receiver_stopped());
    if (message->empty() || (*message)[0] != type_byte(TransferMessage::Receipt)) {
        return fail(CoreError::connection("no receipt"));
    }
    return {};
}

// --- fetch side ---

struct Offered {
    std::uint64_t total;
    Digest hash;
};

Result<Offered> receive_offer(FastSession& session) {
    const auto message = receive_message(session);
    if (!message) return fail(message.error());
    if (message->size() < kOfferSize || (*message)[0] != type_byte(TransferMessage::Offer)) {
        return fail(CoreError::fast("expected offer"));
    }
    Offered offered;
    offered.total = byte_order::load_le(message->data() + 1, 8);
    std::memcpy(offered.hash.data(), message->data() + 9, offered.hash.size());
    if (offered.total > kMaxFetchTotal) return fail(CoreError::payload_exceeds_cap(offered.total, kMaxFetchTotal));
    return offered;
}

// The nearest folder of `path` that exists: the file system a delivery
// under it writes to (its own folders may not be made yet).
std::filesystem::path nearest_existing_folder(const std::filesystem::path& path) {
    std::filesystem::path at = path;
    std::error_code error;
    while (at.has_relative_path() && !std::filesystem::is_directory(at, error)) at = at.parent_path();
    return at.empty() ? std::filesystem::path(".") : at;
}

Result<void> check_room(std::uint64_t needed, std::uint64_t free, const std::filesystem::path* where) {
    if (free >= needed) return {};
    if (where == nullptr) {
        return fail(CoreError::io(fmt::format("not enough free space for {} bytes ({} bytes free)", needed, free)));
    }
    return fail(CoreError::io(
        fmt::format("not enough free space for {} bytes in {} ({} bytes free)", needed, where->string(), free)));
}

// Room for the payload in the spool file and for what delivery writes under
// `delivery_folder` while the spool file still holds it: both on the spool's
// file system when they share it, else each on its own. The total is capped:
// no overflow.
// `kept` bytes of the payload are in the spool file already.
Result<void> check_room_for(const SpoolFile& spool, std::uint64_t total, std::uint64_t kept,
                            const std::filesystem::path& delivery_folder) {
    const auto room = spool.free_space();
    if (!room) return fail(room.error());
    if (delivery_folder.empty()) return check_room(total - kept, *room, nullptr);
    const std::filesystem::path folder = nearest_existing_folder(delivery_folder);
    struct stat spool_disk {};
    struct stat delivery_disk {};
    if (::fstat(spool.fd(), &spool_disk) != 0) return fail(CoreError::io_errno(errno));
    if (::stat(folder.c_str(), &delivery_disk) != 0) return fail(CoreError::io_errno(errno));
    if (spool_disk.st_dev == delivery_disk.st_dev) return check_room(2 * total - kept, *room, nullptr);
    if (auto spooled = check_room(total - kept, *room, nullptr); !spooled) return spooled;
    struct statvfs space {};
    if (::statvfs(folder.c_str(), &space) != 0) return fail(CoreError::io_errno(errno));
    return check_room(total, static_cast<std::uint64_t>(space.f_bavail) * space.f_frsize, &folder);
}

// Drops what is kept of a payload, with its file in the store when it has one.
void drop(std::optional<FetchProgress>& kept) {
    if (kept && kept->store != nullptr) kept->store->forget(kept->total, kept->hash);
    kept.reset();
}

struct Spool {
    KeptPayload payload;
    ResumeStore* store = nullptr;  // where it is kept, when it is
};

// The spool file for a new payload: the store's, with what it kept, or a
// private one when there is no store or it cannot give one.
Result<Spool> spool_for(const Offered& offered, const FetchOptions& options) {
    if (options.resume != nullptr) {
        if (auto stored = options.resume->take(offered.total, offered.hash)) {
            return Spool{std::move(*stored), options.resume};
        }
    }
    auto file = SpoolFile::create(options.spool_folder);
    if (!file) return fail(file.error());
    return Spool{KeptPayload{std::move(*file), 0}, nullptr};
}

Result<void> keep_or_restart(std::optional<FetchProgress>& kept, const Offered& offered, const FetchOptions& options) {
    if (kept && kept->total == offered.total && kept->hash == offered.hash) return {};
    drop(kept);  // let go of an old file before making a new one
    auto spool = spool_for(offered, options);
    if (!spool) return fail(spool.error());
    // Asked before the resume request, while the sender has sent nothing
    // and will not believe the item delivered.
    if (auto room = check_room_for(spool->payload.file, offered.total, spool->payload.length, options.delivery_folder);
        !room)
        return room;
    kept.emplace();
    kept->total = offered.total;
    kept->hash = offered.hash;
    kept->file = std::move(spool->payload.file);
    kept->offset = spool->payload.length;
    // What a store kept is hashed like what arrives.
    kept->hasher = std::make_shared<ArrivalHasher>(kept->file.fd(), kept->offset, options.observe);
    kept->store = spool->store;
    if (kept->offset > 0 && options.resumed) options.resumed(kept->offset, kept->total);
    return {};
}

Result<void> send_resume_request(FastSession& session, std::uint64_t offset) {
    std::array<std::uint8_t, kResumeRequestSize> message;
    message[0] = type_byte(TransferMessage::ResumeRequest);
    byte_order::store_le(&message[1], offset, 8);
    return send_message(session, message);
}

// Tells the sender Stop, then reads and drops what is still on its way until
// the sender closes, for a bounded time.
void send_stop(FastSession& session) {
    if (!send_type_only(session, TransferMessage::Stop)) return;
    const int socket = session.socket.socket.get();
    ::shutdown(socket, SHUT_WR);
    const auto end = std::chrono::steady_clock::now() + kStopLinger;
    std::array<std::uint8_t, 65536> dropped;
    for (auto now = std::chrono::steady_clock::now(); now < end; now = std::chrono::steady_clock::now()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - now);
        pollfd readable{socket, POLLIN, 0};
        if (::poll(&readable, 1, static_cast<int>(left.count()) + 1) <= 0) return;
        if (::recv(socket, dropped.data(), dropped.size(), 0) <= 0) return;
    }
}

bool cancelled(const std::atomic<bool>* cancel) { return cancel != nullptr && cancel->load(); }

// A chunk the spool file could not take, told apart from a bad chunk.
struct StorageFailure {
    CoreError error;
};

std::expected<void, std::variant<CoreError, StorageFailure>> take_chunk(FetchProgress& kept, ByteView message,
                                                                        const TransferProgress& progress) {
    if (message.size() < kChunkHeaderSize) return fail(CoreError::fast("short chunk"));
    const std::uint64_t offset = byte_order::load_le(message.data() + 1, 8);
    const ByteView data = message.subspan(kChunkHeaderSize);
    if (offset != kept.offset) return fail(CoreError::fast("chunk out of order"));
    // offset <= total always holds here, so this cannot overflow.
    if (data.size() > kept.total - offset) return fail(CoreError::fast("chunk past end"));
    if (data.empty()) return {};
    if (auto written = kept.file.write_at(offset, data); !written)
        return std::unexpected(StorageFailure{written.error()});
    kept.offset += data.size();
    kept.hasher->arrived(kept.offset);
    if (progress) progress(kept.offset, kept.total);
    return {};
}

Result<void> check_complete(const FetchProgress& kept) {
    if (kept.offset != kept.total) return fail(CoreError::fast(WifiReason::Incomplete, "incomplete fast transfer"));
    const auto digest = kept.hasher->digest(kept.total);
    if (!digest) return fail(digest.error());
    const Digest& hash = *digest;
    if (!equal_in_constant_time(hash.data(), kept.hash.data(), hash.size())) {
        return fail(CoreError::fast(WifiReason::DataDamaged, "fast hash mismatch"));
    }
    return {};
}

}  // namespace

Result<void> offer(FastSession& session, ByteView payload, const TransferProgress& progress) {
    return offer(session, *view_source(payload), blake3(payload), progress);
}

Result<void> offer(FastSession& session, const PayloadSource& payload, const Digest& payload_hash,
                   const TransferProgress& progress) {
    const std::uint64_t total = payload.size();
    if (auto sent = send_offer(session, total, payload_hash); !sent) return sent;
    const auto offset = receive_resume_request(session, total);
    if (!offset) return fail(offset.error());
    if (auto sent = send_chunks(session, payload, *offset, progress); !sent) return sent;
    if (auto sent = send_type_only(session, TransferMessage::Done); !sent) return sent;
    return receive_receipt(session);
}

Result<SpoolFile> fetch(FastSession& session, std::optional<FetchProgress>& kept, const TransferProgress& progress,
                        const FetchOptions& options) {
    const auto offered = receive_offer(session);
    if (!offered) return fail(offered.error());
    const auto stop = [&]() -> Result<SpoolFile> {
        drop(kept);  // nothing of a stopped receive is kept
        send_stop(session);
        return fail(CoreError::cancelled());
    };
    if (cancelled(options.cancel)) return stop();
    if (auto ready = keep_or_restart(kept, *offered, options); !ready) return fail(ready.error());
    if (auto sent = send_resume_request(session, kept->offset); !sent) return fail(sent.error());

    for (;;) {
        const auto message = receive_message(session);
        if (!message) return fail(message.error());
        if (message->empty()) return fail(CoreError::fast("unexpected fast message"));
        switch (static_cast<TransferMessage>((*message)[0])) {
            case TransferMessage::Chunk: {
                auto taken = take_chunk(*kept, *message, progress);
                if (taken && cancelled(options.cancel)) return stop();
                if (taken) break;
                if (auto* storage = std::get_if<StorageFailure>(&taken.error())) {
                    drop(kept);  // the partial file goes with it
                    return fail(std::move(storage->error));
                }
                return fail(std::get<CoreError>(std::move(taken.error())));
            }
            case TransferMessage::Done: {
                if (auto complete = check_complete(*kept); !complete) {
                    // Bytes that do not hash as offered are no start for another try.
                    if (complete.error().wifi_reason() == WifiReason::DataDamaged) drop(kept);
                    return fail(complete.error());
                }
                // The payload is whole and verified; a lost receipt does not undo that.
                (void)send_type_only(session, TransferMessage::Receipt);
                SpoolFile payload = std::move(kept->file);
                drop(kept);  // its name in the store goes; the open file stays
                return payload;
            }
            default: return fail(CoreError::fast("unexpected fast message"));
        }
    }
}

}  // namespace glint::wifi
