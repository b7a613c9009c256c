#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "glint/base/core_error.hpp"
#include "glint/base/descriptor.hpp"
#include "glint/pack/pack.hpp"

namespace glint::app {

// Where the user asked a received payload to go.
//
// One rule for every kind of payload: without an output, the item gets its
// own name in `here`; an output that is a folder (a link to one counts)
// receives the item inside it under its own name, and so does a new one
// typed with "/" at its end (it is made); any other output is the
// item's path itself and must not exist yet. Nothing that exists is ever
// replaced: an own name that is taken gives way to the first free one
// ("name (2).ext"), and so does an output that appears while the payload is
// on its way.
struct SettledOutput;

struct DeliverOptions {
    // The file or folder to write, or a folder to write into.
    std::optional<std::filesystem::path> output;
    // Keep the bytes as they came, without opening them.
    bool as_is = false;
    // The folder default names are made in.
    std::filesystem::path here;
    // What the output was when it was first checked (see settle_output);
    // without it, what it is when the item is placed.
    std::shared_ptr<const SettledOutput> settled;
};

// What an output was found to be at its first check. A folder is held open,
// so that the item goes into that very folder; a new name that has become
// anything since (a folder, a link) is taken.
struct SettledOutput {
    bool is_folder = false;
    Descriptor folder;  // the output folder, when it is one
};

// Why an output could not take a received payload, found before anything
// is received or read.
struct OutputRefusal {
    enum class Reason {
        Exists,  // `path` (the output) exists and is not a folder
        NotAFolder,  // `path`, on the way to the output, is not a folder
        CannotWrite,  // the folder `path` cannot be written into (`error` says why)
    };
    Reason reason = Reason::Exists;
    std::filesystem::path path;
    CoreError error = CoreError::io("");
};

// Checks that the output can take a payload of any kind, so that no transfer
// or scan is spent on an output that would refuse it at the end.
std::expected<void, OutputRefusal> check_output(const DeliverOptions& options);

// check_output, then settles what the output is for the rest of the receive.
std::expected<void, OutputRefusal> settle_output(DeliverOptions& options);

// The nearest existing folder of where the item will be written: a payload
// spooled there while it arrives is on the file system it will be kept on.
// An output folder replaced since it was settled gives way to `here`.
std::filesystem::path receiving_folder(const DeliverOptions& options);

// What a received pack becomes on disk.
enum class ReceivedShape {
    Text,  // one text: shown, or written to the output
    SingleFile,  // exactly one file and no folders: saved as that file
    Folder,  // anything else: a folder named after the item
};
ReceivedShape shape_of(const pack::Manifest& manifest);

// Where an item whose own name is `own_name` goes, by the rule above.
struct Placement {
    std::filesystem::path path;
    // The path is the output itself (not a name inside a folder).
    bool is_named_output = false;
};
Result<Placement> place_received(const DeliverOptions& options, std::string_view own_name);

// Fails when the output folder held by settle_output is no longer what its
// path names (replaced by a link or another folder meanwhile).
Result<void> check_output_folder_unchanged(const DeliverOptions& options);

// A hidden name beside `target` for writing it before it is whole.
std::filesystem::path staging_path_for(const std::filesystem::path& target);

// Removes what receives that were killed on their way left in `folder`:
// staging entries (see staging_path_for) whose process is gone.
void sweep_stale_staging(const std::filesystem::path& folder);

// Moves the finished `staged` file or folder to `wanted` without replacing
// anything: when `wanted` has been taken meanwhile, to its first free name.
// Gives the path it went to.
Result<std::filesystem::path> move_into_place(const std::filesystem::path& staged, const std::filesystem::path& wanted);
// The same inside the output folder held by settle_output: `staged` and
// `wanted` are names in it, and the move is made relative to the held
// descriptor, so a path swapped for a link or another folder after the last
// check cannot redirect the item (a staged entry that is not in the held
// folder any more is not found, and nothing is moved).
Result<std::filesystem::path> move_into_held_folder(const Descriptor& folder, const std::filesystem::path& staged,
                                                    const std::filesystem::path& wanted);

}  // namespace glint::app
