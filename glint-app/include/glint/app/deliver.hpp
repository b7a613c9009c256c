#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "glint/base/bytes.hpp"
#include "glint/base/core_error.hpp"
#include "glint/base/spool_file.hpp"

namespace glint::app {

// Where and how a received payload is kept.
struct DeliverOptions {
    // The file or folder to write; by default a new name in `here`.
    std::optional<std::filesystem::path> output;
    // Keep the bytes as they came, without opening them.
    bool as_is = false;
    // The folder default names are made in.
    std::filesystem::path here;
};

// What became of a received payload.
struct Delivery {
    enum class Kind {
        AsIs,       // the bytes, unchanged, in the file `path`
        Protected,  // a password-protected payload, unchanged, in the file `path`
        Text,       // a text pack: `text` is for the caller to show
        Files,      // a pack of files unpacked into the folder `path`
    };
    Kind kind = Kind::AsIs;
    std::filesystem::path path;
    std::uint64_t byte_count = 0;  // the payload's length
    std::string title;             // the received item's title (packs)
    Bytes text;                    // Text: as received, not yet checked for UTF-8
    std::size_t file_count = 0;    // Files: the files written
};

// Why a received payload could not be kept.
struct DeliveryError {
    enum class Step {
        Open,    // the payload is not a pack that can be read
        Write,   // the file `path` could not be written
        Unpack,  // the pack's files could not all be written under `path`
    };
    Step step = Step::Open;
    std::filesystem::path path;
    CoreError error;
};

using DeliveryResult = std::expected<Delivery, DeliveryError>;

// Keeps a received payload. With `as_is` its bytes are saved unchanged; else a
// password-protected payload is saved as a file to open later, a text pack is
// handed back, and a pack of files is unpacked into a folder (by default a new
// one named after the item's title). Default names are "received.bin",
// "protected.gpsl" and the title, made unique. Nothing that exists is ever
// replaced.
DeliveryResult deliver(ByteView payload, const DeliverOptions& options);

// The same for a payload in a file (a Wi-Fi receive), read in pieces so that
// memory does not grow with it. A pack of files is unpacked into a hidden
// folder beside the new folder and renamed into place only when every file is
// written, so nothing half-written is ever shown; with an `output` folder that
// exists already, its files are written into it directly.
DeliveryResult deliver_file(const SpoolFile& payload, const DeliverOptions& options);

}  // namespace glint::app
