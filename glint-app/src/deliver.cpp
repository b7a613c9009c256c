#include "glint/app/deliver.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

#include <fmt/format.h>

#include "glint/app/file_writes.hpp"
#include "glint/app/received_title.hpp"
#include "glint/lock/envelope.hpp"
#include "glint/pack/naming.hpp"
#include "glint/pack/memory_budget.hpp"
#include "glint/pack/pack.hpp"
#include "glint/pack/pack_file.hpp"
#include "glint/pack/unpack.hpp"

namespace glint::app {

namespace {

Result<std::filesystem::path> output_or_new(const DeliverOptions& options, std::string_view default_name) {
    if (options.output) return *options.output;
    return pack::unique_path(options.here / default_name);
}

DeliveryResult save_as_file(ByteView payload, Delivery::Kind kind, Result<std::filesystem::path> chosen) {
    if (!chosen) return std::unexpected(DeliveryError{DeliveryError::Step::Write, {}, chosen.error()});
    std::filesystem::path path = std::move(*chosen);
    if (auto written = write_new_file(path, payload); !written) {
        return std::unexpected(DeliveryError{DeliveryError::Step::Write, std::move(path), written.error()});
    }
    return Delivery{.kind = kind, .path = std::move(path), .byte_count = payload.size()};
}

DeliveryResult open_pack(ByteView payload, const DeliverOptions& options) {
    auto contents = pack::read_pack(payload);
    if (!contents) return std::unexpected(DeliveryError{DeliveryError::Step::Open, {}, contents.error()});
    Delivery delivery{.byte_count = payload.size(), .title = received_title(summarise_manifest(contents->manifest))};
    if (pack::is_text_kind(contents->manifest.kind)) {
        delivery.kind = Delivery::Kind::Text;
        delivery.text = std::move(contents->payload);
        return delivery;
    }
    delivery.kind = Delivery::Kind::Files;
    auto chosen = output_or_new(options, pack::folder_name_from_title(delivery.title));
    if (!chosen) return std::unexpected(DeliveryError{DeliveryError::Step::Unpack, {}, chosen.error()});
    delivery.path = std::move(*chosen);
    // Written from the contents already read: the pack is not read twice.
    auto unpacked = pack::unpack_contents(*contents, delivery.path);
    if (!unpacked) return std::unexpected(DeliveryError{DeliveryError::Step::Unpack, delivery.path, unpacked.error()});
    delivery.file_count = contents->manifest.entries.size();
    return delivery;
}

DeliveryResult copy_as_file(const SpoolFile& payload, std::uint64_t length, Delivery::Kind kind,
                            Result<std::filesystem::path> chosen) {
    if (!chosen) return std::unexpected(DeliveryError{DeliveryError::Step::Write, {}, chosen.error()});
    std::filesystem::path path = std::move(*chosen);
    if (auto written = copy_new_file(path, payload.fd(), length); !written) {
        return std::unexpected(DeliveryError{DeliveryError::Step::Write, std::move(path), written.error()});
    }
    return Delivery{.kind = kind, .path = std::move(path), .byte_count = length};
}

// A hidden folder beside `target`, named after it, that does not exist yet.
std::filesystem::path staging_folder_for(const std::filesystem::path& target) {
    static std::atomic<unsigned> counter{0};
    const std::filesystem::path parent = target.has_parent_path() ? target.parent_path() : ".";
    return parent / fmt::format(".{}.{}-{}.partial", target.filename().string(), ::getpid(), counter.fetch_add(1));
}

// Unpacks into a hidden folder and renames it to `target` once whole; on any
// failure the hidden folder and everything in it is removed.
Result<pack::Manifest> unpack_staged(const SpoolFile& payload, const std::filesystem::path& target) {
    const std::filesystem::path staging = staging_folder_for(target);
    auto unpacked = pack::unpack_file_to_dir(payload, staging);
    if (unpacked && ::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
        unpacked = fail(CoreError::io_errno(errno));
    }
    if (!unpacked) {
        std::error_code ignored;
        std::filesystem::remove_all(staging, ignored);
    }
    return unpacked;
}

DeliveryResult open_pack_file(const SpoolFile& payload, std::uint64_t length, const DeliverOptions& options) {
    auto pack = pack::open_pack_file(payload);
    if (!pack) return std::unexpected(DeliveryError{DeliveryError::Step::Open, {}, pack.error()});
    Delivery delivery{.byte_count = length, .title = received_title(summarise_manifest(pack->manifest))};
    if (pack::is_text_kind(pack->manifest.kind)) {
        auto text = pack::read_payload(*pack, pack::available_memory() / 2);
        if (!text) return std::unexpected(DeliveryError{DeliveryError::Step::Open, {}, text.error()});
        delivery.kind = Delivery::Kind::Text;
        delivery.text = std::move(*text);
        return delivery;
    }
    delivery.kind = Delivery::Kind::Files;
    auto chosen = output_or_new(options, pack::folder_name_from_title(delivery.title));
    if (!chosen) return std::unexpected(DeliveryError{DeliveryError::Step::Unpack, {}, chosen.error()});
    delivery.path = std::move(*chosen);
    std::error_code error;
    const bool into_existing = std::filesystem::exists(std::filesystem::symlink_status(delivery.path, error));
    auto unpacked = into_existing ? pack::unpack_file_to_dir(payload, delivery.path)
                                  : unpack_staged(payload, delivery.path);
    if (!unpacked) return std::unexpected(DeliveryError{DeliveryError::Step::Unpack, delivery.path, unpacked.error()});
    delivery.file_count = unpacked->entries.size();
    return delivery;
}

}  // namespace

DeliveryResult deliver_file(const SpoolFile& payload, const DeliverOptions& options) {
    const auto length = payload.size();
    if (!length) return std::unexpected(DeliveryError{DeliveryError::Step::Open, {}, length.error()});
    if (options.as_is) {
        return copy_as_file(payload, *length, Delivery::Kind::AsIs, output_or_new(options, "received.bin"));
    }
    Bytes head(static_cast<std::size_t>(std::min<std::uint64_t>(*length, lock::kEnvelopeMinSize)));
    if (auto read = payload.read_at(0, head); !read) {
        return std::unexpected(DeliveryError{DeliveryError::Step::Open, {}, read.error()});
    }
    if (lock::is_protected(head)) {
        return copy_as_file(payload, *length, Delivery::Kind::Protected, output_or_new(options, "protected.gpsl"));
    }
    return open_pack_file(payload, *length, options);
}

DeliveryResult deliver(ByteView payload, const DeliverOptions& options) {
    if (options.as_is) return save_as_file(payload, Delivery::Kind::AsIs, output_or_new(options, "received.bin"));
    if (lock::is_protected(payload)) {
        return save_as_file(payload, Delivery::Kind::Protected, output_or_new(options, "protected.gpsl"));
    }
    return open_pack(payload, options);
}

}  // namespace glint::app
