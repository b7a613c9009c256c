#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "glint/app/received_output.hpp"
#include "glint/base/bytes.hpp"
#include "glint/base/core_error.hpp"
#include "glint/base/spool_file.hpp"
#include "glint/pack/pack_file.hpp"

namespace glint::app {

// What became of a received payload.
struct Delivery {
    enum class Kind {
        AsIs,  // the bytes, unchanged, in the file `path`
        Protected,  // a password-protected payload, unchanged, in the file `path`
        Text,  // a text pack: `text` is for the caller to show, or saved in the file `path`
        File,  // a pack of one file, saved as the file `path`
        Files,  // a pack of files unpacked into the folder `path`
    };
    Kind kind = Kind::AsIs;
    std::filesystem::path path;
    std::uint64_t byte_count = 0;  // the payload's length
    std::string title;  // the received item's title (packs)
    Bytes text;  // Text: as received, not yet checked for UTF-8
    std::size_t file_count = 0;  // File, Files: the files written
    // The output the user named was taken while the payload was on its way:
    // `path` is the free name used instead.
    bool output_taken = false;
    // Packs: names were changed on saving (pack::renamed_on_receipt).
    bool renamed = false;
};

// Why a received payload could not be kept.
struct DeliveryError {
    enum class Step {
        Open,  // the payload is not a pack that can be read
        Write,  // the file `path` could not be written
        Unpack,  // the pack's files could not all be written under `path`
    };
    Step step = Step::Open;
    std::filesystem::path path;
    CoreError error;
    // Where the received payload was kept whole, unopened, so that nothing
    // received is lost (a pack to unpack again, or bytes that are no pack).
    std::optional<std::filesystem::path> kept;
};

using DeliveryResult = std::expected<Delivery, DeliveryError>;

// Keeps a received payload where DeliverOptions says. With `as_is` its
// bytes are saved unchanged (default name "received.bin"); else a
// password-protected payload is saved as a file to open later
// ("protected.gpsl"), a text is handed back (or saved, with an output, as
// "message.txt", "message.md" or "links.uri"), a pack of one file is saved as
// that file and any other pack is unpacked into a folder named after its
// title. Everything is written under a hidden name and renamed into place
// once whole, so nothing half-written is ever shown. A pack that cannot be
// opened or unpacked is kept whole beside (DeliveryError::kept).
DeliveryResult deliver(ByteView payload, const DeliverOptions& options);

// The same for a payload in a file (a Wi-Fi receive), read in pieces so that
// memory does not grow with it. `passing` is the pack digest taken while the
// file was written, when it was (see pack::unpack_file_to_dir).
DeliveryResult deliver_file(const SpoolFile& payload, const DeliverOptions& options,
                            const std::optional<pack::PassingDigest::Taken>& passing = std::nullopt);

}  // namespace glint::app
