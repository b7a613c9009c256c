/*
 * Decides what bytes a send carries. A file or stream that already is a pack or a
 * password-protected payload goes unchanged, and anything else is packed. outgoing_payload builds
 * the result in memory. outgoing_file makes the same choice but leaves the bytes in a SpoolFile:
 * either the chosen file itself or a spool file the pack is written into. Both check as_is first,
 * then refuse a stream or folder mixed with other paths, then handle a lone stream, then resolve
 * paths with typed_paths and sniff a single file's head before packing.
 */
#include "outgoing.hpp"

#include <algorithm>
#include <cstdio>
#include <system_error>

#include <fmt/format.h>

#include "byte_files.hpp"
#include "glint/app/received_title.hpp"
#include "glint/app/terminal_text.hpp"
#include "glint/base/utf8_text.hpp"
#include "glint/lock/envelope.hpp"
#include "glint/pack/file_read.hpp"
#include "glint/pack/pack.hpp"
#include "glint/pack/pack_file_writer.hpp"
#include "glint/pack/pack_selection.hpp"
#include "glint/pack/text_kind.hpp"
#include "output_mode.hpp"
#include "packed_warnings.hpp"
#include "plain_words.hpp"
#include "shell_words.hpp"
#include "typed_paths.hpp"

namespace glint::cli {
namespace {

// Recognises a pack or an envelope from its leading bytes. Callers pass either the whole payload
// or a head of at most kEnvelopeMinSize bytes.
bool is_ready_payload(ByteView bytes) { return pack::looks_like_pack(bytes) || lock::is_protected(bytes); }

// A stream has no file name of its own, so stream_name supplies the name shown for it.
std::string name_of(const std::filesystem::path& path) {
    return is_stream(path) ? stream_name(path) : path.filename().string();
}

// Bytes from a stream as a pack: a text when they are one, else a file named "stdin".
std::expected<pack::PackedSelection, Failure> packed_bytes(Bytes bytes, bool must_be_text) {
    // Bytes that are not valid UTF-8 cannot be a text. Unless a text was required, they become one
    // file entry named "stdin".
    if (!utf8::is_valid(bytes)) {
        if (must_be_text) return std::unexpected(failure_of(CoreError::text_not_utf8()));
        auto pack = pack::pack_single(pack::PayloadKind::File, "stdin", "stdin", bytes, {});
        if (!pack) return std::unexpected(failure_of(pack.error()));
        return pack::PackedSelection{std::move(*pack), "stdin", 1, 0};
    }
    const std::string_view view = as_text(bytes);
    // Input that is only whitespace is refused, rather than sent as an empty text.
    if (utf8::trim(view).empty()) return std::unexpected("Nothing to send.");
    // The text's kind is picked from its content, and its title comes from the text itself.
    auto pack = pack::pack_text(pack::text_kind(view), bytes);
    if (!pack) return std::unexpected(failure_of(pack.error()));
    return pack::PackedSelection{std::move(*pack), app::text_title(view), 1, 0};
}

// The protected flag is read from the bytes' own header, so it always matches what is sent.
Outgoing as_it_is(Bytes bytes, const std::filesystem::path& path) {
    const bool is_protected = lock::is_protected(bytes);
    return Outgoing{std::move(bytes), name_of(path), is_protected};
}

// The first bytes of a regular file, enough to tell a pack or an envelope.
bool starts_like_payload(const std::filesystem::path& path) {
    // Only regular files are sniffed. A folder, a missing path or a file that cannot be opened
    // answers false, and so goes on to be packed.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return false;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    // A file shorter than kEnvelopeMinSize yields a shorter head, trimmed to the count fread
    // returned.
    Bytes head(lock::kEnvelopeMinSize);
    const std::size_t got = std::fread(head.data(), 1, head.size(), file);
    std::fclose(file);
    head.resize(got);
    return is_ready_payload(head);
}

std::string not_ready_text(const std::filesystem::path& path) {
    return fmt::format("{} is neither a pack nor a password-protected payload; leave out --as-is to send it as a file",
                       app::terminal_safe_line(name_of(path)));
}

void say_sent_as_it_is(const std::filesystem::path& path, bool is_protected) {
    note(fmt::format("{} is already a {}: sending it as it is (--as-file sends it as a file)", name_of(path),
                     is_protected ? "password-protected payload" : "pack"));
}

// The first bytes of an open file, enough to tell a pack or an envelope.
std::expected<Bytes, Failure> head_of(const SpoolFile& file, const std::filesystem::path& path) {
    const auto length = file.size();
    if (!length) return std::unexpected(file_error_text(path, length.error()));
    // The head is the smaller of the file size and kEnvelopeMinSize, so a 10-byte file gives a
    // 10-byte head. A failure of either the size query or the read is reported with the path.
    Bytes head(static_cast<std::size_t>(std::min<std::uint64_t>(*length, lock::kEnvelopeMinSize)));
    if (auto read = file.read_at(0, head); !read) return std::unexpected(file_error_text(path, read.error()));
    return head;
}

// A file sent as it is: opened, and its first bytes told apart.
std::expected<OutgoingFile, Failure> ready_file(const std::filesystem::path& path) {
    // The opened file itself becomes the outgoing file, so nothing is copied. A file that is not
    // ready is refused with the hint to leave out --as-is.
    auto file = open_file_for_reading(path);
    if (!file) return std::unexpected(file.error());
    const auto head = head_of(*file, path);
    if (!head) return std::unexpected(head.error());
    if (!is_ready_payload(*head)) return std::unexpected(not_ready_text(path));
    const bool is_protected = lock::is_protected(*head);
    return OutgoingFile{std::move(*file), name_of(path), is_protected};
}

// Said before the transfer starts, so that the sender can still stop it.
void warn_about(const pack::PackedSelection& packed, const std::vector<std::filesystem::path>& paths) {
    for (const std::string& warning : packed_warnings(packed, packed_folder(paths))) warn(warning);
}

// A stream that is already a pack or a protected payload is sent as it
// is (unless `as_file`); anything else is packed as `glint pack -` would.
std::expected<Outgoing, Failure> outgoing_stream(const std::filesystem::path& path, bool as_file) {
    // The stream is read whole, within the gathering limit, because it cannot be read a second
    // time.
    auto bytes = read_stream(path, pack::gathering_limit());
    if (!bytes) return std::unexpected(bytes.error());
    // With as_file set, even a ready payload goes through packed_bytes like any other stream
    // input.
    if (!as_file && is_ready_payload(*bytes)) {
        say_sent_as_it_is(path, lock::is_protected(*bytes));
        return as_it_is(std::move(*bytes), path);
    }
    auto packed = packed_bytes(std::move(*bytes), false);
    if (!packed) return std::unexpected(packed.error());
    return Outgoing{std::move(packed->pack.bytes), std::move(packed->title), false};
}

}  // namespace

std::expected<void, Failure> stream_alone(const std::vector<std::filesystem::path>& paths) {
    // Fewer than two paths always pass. Otherwise the first stream or folder met is refused with
    // kExitUsage.
    if (paths.size() < 2) return {};
    for (const std::filesystem::path& path : paths) {
        std::error_code error;
        if (is_stream(path))
            return std::unexpected(
                Failure(fmt::format("{} is a stream: it can only be sent alone (or pack it first with glint pack)",
                                    stream_name(path)),
                        kExitUsage));
        // The error_code overload makes a failed check count as not a folder, instead of throwing.
        if (std::filesystem::is_directory(path, error))
            return std::unexpected(
                Failure(fmt::format("{} is a folder: a folder is packed alone, so put the files and folders to "
                                    "send together in one folder, and name that",
                                    app::terminal_safe_line(path.string())),
                        kExitUsage));
    }
    return {};
}

std::expected<pack::PackedSelection, Failure> pack_stream(const std::filesystem::path& stream, bool must_be_text) {
    auto bytes = read_stream(stream, pack::gathering_limit());
    if (!bytes) return std::unexpected(bytes.error());
    return packed_bytes(std::move(*bytes), must_be_text);
}

std::expected<Outgoing, Failure> outgoing_payload(const OutgoingRequest& request) {
    // When as_is is set, request.paths is not looked at.
    if (request.as_is) {
        auto bytes = read_file_bytes(*request.as_is);
        if (!bytes) return std::unexpected(bytes.error());
        if (!is_ready_payload(*bytes)) return std::unexpected(not_ready_text(*request.as_is));
        return as_it_is(std::move(*bytes), *request.as_is);
    }
    if (auto alone = stream_alone(request.paths); !alone) return std::unexpected(alone.error());
    // A lone stream never reaches typed_paths, and stream_alone has already refused a stream among
    // several paths.
    if (request.paths.size() == 1 && is_stream(request.paths.front()))
        return outgoing_stream(request.paths.front(), request.as_file);
    const auto typed = typed_paths(request.paths);
    if (!typed) return std::unexpected(typed.error());
    const std::vector<std::filesystem::path>& paths = *typed;
    // Sniffing the head first avoids reading a large ordinary file whole. After the full read the
    // check is repeated on all the bytes, and if it fails then, the file falls through to be
    // packed.
    if (paths.size() == 1 && !request.as_file && starts_like_payload(paths.front())) {
        auto bytes = read_file_bytes(paths.front());
        if (!bytes) return std::unexpected(bytes.error());
        if (is_ready_payload(*bytes)) {
            say_sent_as_it_is(paths.front(), lock::is_protected(*bytes));
            return as_it_is(std::move(*bytes), paths.front());
        }
    }
    // Every other case is packed in memory from the typed paths, and its renaming warnings are
    // said before the caller starts sending.
    auto packed = pack::pack_selection({.paths = paths});
    if (!packed) return std::unexpected(failure_of(packed.error()));
    warn_about(*packed, paths);
    return Outgoing{std::move(packed->pack.bytes), std::move(packed->title), false};
}

std::expected<OutgoingFile, Failure> outgoing_file(const OutgoingRequest& request) {
    if (request.as_is) return ready_file(*request.as_is);
    if (auto alone = stream_alone(request.paths); !alone) return std::unexpected(alone.error());
    // The one spool folder serves both the stream case and the packed case, and it is the path
    // named in their error messages.
    const std::filesystem::path spool_folder = default_spool_folder();
    if (request.paths.size() == 1 && is_stream(request.paths.front())) {
        auto outgoing = outgoing_stream(request.paths.front(), request.as_file);
        if (!outgoing) return std::unexpected(outgoing.error());
        auto spool = SpoolFile::create(spool_folder);
        if (!spool) return std::unexpected(file_error_text(spool_folder, spool.error()));
        // The stream payload is still built in memory, bounded by the gathering limit, then
        // written at offset 0 of a new spool file.
        if (auto put = spool->write_at(0, outgoing->bytes); !put)
            return std::unexpected(file_error_text(spool_folder, put.error()));
        return OutgoingFile{std::move(*spool), std::move(outgoing->title), outgoing->is_protected};
    }
    const auto typed = typed_paths(request.paths);
    if (!typed) return std::unexpected(typed.error());
    const std::vector<std::filesystem::path>& paths = *typed;
    if (paths.size() == 1 && !request.as_file && starts_like_payload(paths.front())) {
        // Unlike outgoing_payload, a failed ready_file is returned as it is rather than falling
        // back to packing, and the note is said only when it succeeds.
        auto ready = ready_file(paths.front());
        if (ready) say_sent_as_it_is(paths.front(), ready->is_protected);
        return ready;
    }
    auto spool = SpoolFile::create(spool_folder);
    if (!spool) return std::unexpected(file_error_text(spool_folder, spool.error()));
    // pack_into_file is given the spool's descriptor, so the pack is built into that file. The
    // title and the warnings come from the returned selection, while its pack bytes are not used.
    auto packed = pack::pack_selection({.paths = paths}, pack::pack_into_file(spool->fd(), spool_folder));
    if (!packed) return std::unexpected(failure_of(packed.error()));
    warn_about(*packed, paths);
    return OutgoingFile{std::move(*spool), std::move(packed->title), false};
}

}  // namespace glint::cli
