#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "failure.hpp"
#include "glint/base/bytes.hpp"
#include "glint/base/spool_file.hpp"
#include "glint/pack/pack_selection.hpp"

namespace glint::cli {

// A stream (standard input, a pipe, see is_stream) read whole within the
// gathering limit and packed: as a text when it is one, titled by its first
// line, else as a file named "stdin"; `must_be_text` refuses what is not.
std::expected<pack::PackedSelection, Failure> pack_stream(const std::filesystem::path& stream, bool must_be_text);

// Among several paths, a stream (read once, without a name of its own) and
// a folder (a pack of several files is flat) are refused as usage.
std::expected<void, Failure> stream_alone(const std::vector<std::filesystem::path>& paths);

// What `send`, `encode` and `paper` were asked to carry.
struct OutgoingRequest {
    std::vector<std::filesystem::path> paths;
    std::optional<std::filesystem::path> as_is;  // bytes sent unchanged: a pack or a protected payload
    bool as_file = false;  // a pack or protected payload is wrapped like any file
};

struct Outgoing {
    Bytes bytes;  // a pack or a protected payload
    std::string title;  // the selection's title, or the file's name when sent as it is
    bool is_protected = false;
};

// The bytes to send. A single pack or protected payload among the paths is
// sent as it is (saying so on standard error) unless `as_file`; `as_is`
// accepts only those two, so that nothing fails at the receiver after the
// whole transfer.
std::expected<Outgoing, Failure> outgoing_payload(const OutgoingRequest& request);

// The same choice with the bytes in a file, for payloads too large to hold
// in memory (the Wi-Fi send): the picked file itself when it is sent as it
// is, else a pack built into a private spool file.
struct OutgoingFile {
    SpoolFile file;
    std::string title;
    bool is_protected = false;
};
std::expected<OutgoingFile, Failure> outgoing_file(const OutgoingRequest& request);

}  // namespace glint::cli
