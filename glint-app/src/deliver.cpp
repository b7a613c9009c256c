#include "glint/app/deliver.hpp"

#include <cerrno>
#include <cstdio>

#include <algorithm>
#include <functional>

#include <fmt/format.h>

#include "glint/app/file_writes.hpp"
#include "glint/app/received_title.hpp"
#include "glint/lock/envelope.hpp"
#include "glint/pack/memory_budget.hpp"
#include "glint/pack/naming.hpp"
#include "glint/pack/pack.hpp"
#include "glint/pack/pack_file.hpp"
#include "glint/pack/text_kind.hpp"
#include "glint/pack/unpack.hpp"

namespace glint::app {

namespace {

namespace fs = std::filesystem;

using Step = DeliveryError::Step;

// Creates the file or folder at the given path, which does not exist yet.
using Writer = std::function<Result<void>(const fs::path&)>;

DeliveryError failure(Step step, fs::path path, CoreError error) {
    return DeliveryError{.step = step, .path = std::move(path), .error = std::move(error), .kept = std::nullopt};
}

struct Placed {
    fs::path path;
    bool output_taken = false;
};

// Writes an item under a hidden name beside its place, then moves it into
// place; a failed write leaves nothing behind.
std::expected<Placed, DeliveryError> write_in_place(const DeliverOptions& options, std::string_view own_name, Step step,
                                                    const Writer& write) {
    auto placement = place_received(options, own_name);
    if (!placement) return std::unexpected(failure(step, {}, placement.error()));
    const fs::path& wanted = placement->path;
    std::error_code error;
    if (wanted.has_parent_path()) fs::create_directories(wanted.parent_path(), error);
    if (error) return std::unexpected(failure(step, wanted, CoreError::io(error.message())));
    sweep_stale_staging(wanted.has_parent_path() ? wanted.parent_path() : fs::path("."));
    const fs::path staged = staging_path_for(wanted);
    auto written = write(staged);
    if (written) written = check_output_folder_unchanged(options);
    // Into a held output folder by its descriptor: the path may still be
    // swapped between that check and the move.
    const bool into_held_folder =
        !placement->is_named_output && options.output && options.settled && options.settled->is_folder;
    Result<fs::path> moved = !written           ? fail(written.error())
                             : into_held_folder ? move_into_held_folder(options.settled->folder, staged, wanted)
                                                : move_into_place(staged, wanted);
    if (!moved) {
        fs::remove_all(staged, error);
        return std::unexpected(failure(step, wanted, moved.error()));
    }
    return Placed{*moved, placement->is_named_output && *moved != *options.output};
}

// A pack of one file: unpacked with every check of a folder, then the file
// alone is taken out of it.
Writer single_file_writer(const Writer& unpack, const std::string& entry) {
    return [unpack, entry](const fs::path& staged) -> Result<void> {
        const fs::path folder = staging_path_for(staged);
        auto unpacked = unpack(folder);
        if (unpacked && ::rename((folder / entry).c_str(), staged.c_str()) != 0) {
            unpacked = fail(CoreError::io_errno(errno));
        }
        std::error_code ignored;
        fs::remove_all(folder, ignored);
        return unpacked;
    };
}

// Keeps a payload that could not be opened or unpacked as one file in the
// receiving folder, so that nothing received is lost.
DeliveryError keeping_whole(DeliveryError problem, const DeliverOptions& options, std::string_view name,
                            const Writer& write_whole) {
    const DeliverOptions beside{.output = std::nullopt, .as_is = true, .here = receiving_folder(options)};
    if (auto kept = write_in_place(beside, name, problem.step, write_whole)) problem.kept = kept->path;
    return problem;
}

// What the two kinds of received payload (in memory, in a file) offer the
// delivery: their bytes written whole, their pack opened, its files unpacked.
struct Received {
    std::uint64_t length = 0;
    Writer write_whole;
    ByteView head;  // at least the envelope's smallest size, or all of it
};

DeliveryResult save_whole(const Received& received, const DeliverOptions& options, Delivery::Kind kind,
                          std::string_view default_name) {
    auto placed = write_in_place(options, default_name, Step::Write, received.write_whole);
    if (!placed) return std::unexpected(placed.error());
    return Delivery{
        .kind = kind, .path = placed->path, .byte_count = received.length, .output_taken = placed->output_taken};
}

// A pack's delivery once its manifest is known. `text` reads a text's
// payload; `unpack` writes its files into a new folder.
DeliveryResult deliver_pack(const Received& received, const pack::Manifest& manifest, const DeliverOptions& options,
                            const std::function<Result<Bytes>()>& text, const Writer& unpack) {
    Delivery delivery{.byte_count = received.length,
                      .title = received_title(summarise_manifest(manifest)),
                      .renamed = pack::renamed_on_receipt(manifest)};
    switch (shape_of(manifest)) {
        case ReceivedShape::Text: {
            auto bytes = text();
            if (!bytes)
                return std::unexpected(keeping_whole(failure(Step::Open, {}, bytes.error()), options, "received.gppk",
                                                     received.write_whole));
            delivery.kind = Delivery::Kind::Text;
            delivery.text = std::move(*bytes);
            if (!options.output) return delivery;
            const ByteView shown = delivery.text;
            auto placed = write_in_place(options, pack::text_entry_name(manifest.kind), Step::Write,
                                         [&](const fs::path& path) { return write_new_file(path, shown); });
            if (!placed) return std::unexpected(placed.error());
            delivery.path = placed->path;
            delivery.output_taken = placed->output_taken;
            return delivery;
        }
        case ReceivedShape::SingleFile: {
            const std::string entry = *pack::received_entry_path(manifest.entries.front().path);
            const std::string name = pack::visible_name(entry);
            delivery.kind = Delivery::Kind::File;
            auto placed = write_in_place(options, name, Step::Unpack, single_file_writer(unpack, entry));
            if (!placed) {
                return std::unexpected(keeping_whole(placed.error(), options, name + ".gppk", received.write_whole));
            }
            delivery.path = placed->path;
            delivery.output_taken = placed->output_taken;
            delivery.file_count = 1;
            return delivery;
        }
        case ReceivedShape::Folder: {
            const std::string name = pack::folder_name_from_title(delivery.title);
            delivery.kind = Delivery::Kind::Files;
            auto placed = write_in_place(options, name, Step::Unpack, unpack);
            if (!placed) {
                return std::unexpected(keeping_whole(placed.error(), options, name + ".gppk", received.write_whole));
            }
            delivery.path = placed->path;
            delivery.output_taken = placed->output_taken;
            delivery.file_count = manifest.entries.size();
            return delivery;
        }
    }
    return std::unexpected(failure(Step::Open, {}, CoreError::invalid_pack("unknown shape")));
}

// The kinds that are saved whole, before any pack is opened.
std::optional<DeliveryResult> deliver_unopened(const Received& received, const DeliverOptions& options) {
    if (options.as_is) return save_whole(received, options, Delivery::Kind::AsIs, "received.bin");
    if (lock::is_protected(received.head)) {
        return save_whole(received, options, Delivery::Kind::Protected, "protected.gpsl");
    }
    return std::nullopt;
}

}  // namespace

DeliveryResult deliver_file(const SpoolFile& payload, const DeliverOptions& options,
                            const std::optional<pack::PassingDigest::Taken>& passing) {
    const auto length = payload.size();
    if (!length) return std::unexpected(failure(Step::Open, {}, length.error()));
    Bytes head(static_cast<std::size_t>(std::min<std::uint64_t>(*length, lock::kEnvelopeMinSize)));
    if (auto read = payload.read_at(0, head); !read) return std::unexpected(failure(Step::Open, {}, read.error()));
    const Received received{
        .length = *length,
        .write_whole = [&](const fs::path& path) { return copy_new_file(path, payload.fd(), *length); },
        .head = head};
    if (auto unopened = deliver_unopened(received, options)) return std::move(*unopened);

    auto pack = pack::open_pack_file(payload);
    if (!pack) {
        return std::unexpected(
            keeping_whole(failure(Step::Open, {}, pack.error()), options, "received.bin", received.write_whole));
    }
    return deliver_pack(
        received, pack->manifest, options, [&] { return pack::read_payload(*pack, pack::available_memory() / 2); },
        [&](const fs::path& folder) -> Result<void> {
            auto unpacked = pack::unpack_file_to_dir(payload, folder, passing);
            if (!unpacked) return fail(unpacked.error());
            return {};
        });
}

DeliveryResult deliver(ByteView payload, const DeliverOptions& options) {
    const Received received{.length = payload.size(),
                            .write_whole = [&](const fs::path& path) { return write_new_file(path, payload); },
                            .head = payload.first(std::min<std::size_t>(payload.size(), lock::kEnvelopeMinSize))};
    if (auto unopened = deliver_unopened(received, options)) return std::move(*unopened);

    auto contents = pack::read_pack(payload);
    if (!contents) {
        return std::unexpected(
            keeping_whole(failure(Step::Open, {}, contents.error()), options, "received.bin", received.write_whole));
    }
    // Written from the contents already read: the pack is not read twice.
    return deliver_pack(
        received, contents->manifest, options, [&]() -> Result<Bytes> { return std::move(contents->payload); },
        [&](const fs::path& folder) { return pack::unpack_contents(*contents, folder); });
}

}  // namespace glint::app
