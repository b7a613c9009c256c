#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "glint/app/received_title.hpp"
#include "glint/base/bytes.hpp"
#include "glint/base/rgba_image.hpp"
#include "glint/base/spool_file.hpp"
#include "state/recent_item.hpp"
#include "state/status_line.hpp"

namespace glint::desktop {

// Failures travel to the window as the text the status line shows.
template <typename T>
using Outcome = std::expected<T, std::string>;

// One listed entry of a prepared send.
struct NamedSize {
    std::string name;
    std::uint64_t size = 0;
};

// One of several paths the user picked for a send.
struct PickedPath {
    std::filesystem::path path;
    std::uint64_t size = 0;  // a file's size; 0 for a folder
    bool folder = false;
};

// What the Ready page shows about a prepared send.
struct SendDescription {
    std::string title;
    std::string kind;  // the payload kind's name ("file", "tree", "text/plain", ...)
    std::uint64_t file_count = 0;
    std::uint64_t total_size = 0;
    std::uint64_t packed_size = 0;
    std::uint64_t skipped_count = 0;
    std::uint64_t renamed_count = 0;  // names gathering changed to be safe and distinct
    // Left out because they could not be read (also counted in skipped_count).
    std::vector<std::string> unreadable;
    std::vector<NamedSize> names;
    std::string text_snippet;
    std::string fingerprint;
    bool fits_codes = true;  // the pack itself is within the codes limit
    double wifi_estimate_seconds = 0.2;
    bool is_photo = false;
    // The paths picked, when there were several: each can be taken out again.
    std::vector<PickedPath> picked;
    // The first picture, fitted into 900 × 900 for the preview card.
    std::shared_ptr<const RgbaImage> preview;
};

// A decoded image shared read-only between the window and a photo job.
using DecodedImage = RgbaImage;

// A single large photo that could be sent as a smaller copy.
struct PhotoCandidate {
    std::filesystem::path source;
    std::string file_name;
    std::uint64_t file_size = 0;
    std::shared_ptr<const DecodedImage> image;
};

struct PreparedSend {
    Bytes payload;  // empty when the pack is in `pack_file`
    // A pack too large for codes, built into a spool file that Wi-Fi reads from.
    std::shared_ptr<const SpoolFile> pack_file;
    SendDescription description;
    std::optional<PhotoCandidate> photo;

    bool in_file() const { return pack_file != nullptr; }
    // The pack's length, wherever it is.
    std::uint64_t size() const { return in_file() ? description.packed_size : payload.size(); }
};

// A smaller copy of a photo, packed.
struct PhotoResult {
    Bytes payload;
    std::string name;
    std::string fingerprint;  // of the smaller copy's pack
    std::uint64_t original_size = 0;
    std::uint64_t smaller_size = 0;
};

enum class LockNext : std::uint8_t { Paper, Codes };

// Send-side events carry the generation of the send they were started for
// (stamped from their request by the job runner), so that a late result of
// an earlier send is not applied to the current one.
struct Prepared {
    Outcome<PreparedSend> result;
    std::uint64_t generation = 0;
};
struct LockDone {
    Outcome<Bytes> result;  // the protected payload
    LockNext next = LockNext::Codes;
    std::uint64_t generation = 0;
};
struct PaperDone {
    Outcome<std::filesystem::path> result;  // the written PDF
    bool protected_payload = false;
    std::uint64_t generation = 0;
};
struct UnlockDone {
    Outcome<Bytes> result;  // the opened payload
    std::uint64_t generation = 0;  // the try it answers; an earlier one's is ignored
};
struct PhotoDone {
    std::uint64_t generation = 0;
    Outcome<PhotoResult> result;
};
// The system's file or folder dialog was closed; `paths` is empty when it
// was cancelled. `ticket` names the dialog it answers.
struct FilesPicked {
    std::vector<std::filesystem::path> paths;
    bool folder = false;
    std::uint64_t ticket = 0;
    bool no_dialog = false;  // no file chooser could be shown here
};
// The folder chosen to save a copy of a recent item in (nothing: cancelled).
struct SaveFolderPicked {
    std::optional<std::filesystem::path> folder;
    std::uint64_t ticket = 0;
    bool no_dialog = false;  // no folder chooser could be shown here
};
// A file, folder or web page handed to the desktop's programs: whether one
// took it, and what to say when none did.
struct Launched {
    bool opened = false;
    std::string failure_text;
};
// Wi-Fi events carry the number of the transfer they belong to, so that a
// late event of a send the user left is not taken for the next one's.
struct WifiProgress {
    std::uint64_t done = 0;
    std::uint64_t total = 0;
    std::uint64_t transfer = 0;
};
// What a Wi-Fi receive is bringing, read from the first bytes that arrived.
struct WifiIncoming {
    std::string title;  // as the item will be listed
    std::size_t count = 0;  // files or texts in it; 0 for a protected item
    bool protected_item = false;
    std::uint64_t transfer = 0;
};
// A received pack stays in its spool file; a protected payload is read into
// memory, where it is unlocked.
struct WifiPayload {
    std::shared_ptr<const SpoolFile> pack_file;
    Bytes envelope;
};
struct WifiReceived {
    Outcome<WifiPayload> result;
    std::uint64_t transfer = 0;
};
struct WifiSent {
    std::optional<Status> error;  // its kind: a cancelled send is not a failure
    std::uint64_t transfer = 0;
};

// The recent store's jobs; `ticket` names the request a result answers.
struct RecentRecorded {
    Outcome<RecentItem> result;
    std::uint64_t ticket = 0;
    std::vector<RecentItem> list;  // the list as saved with the new item
};
struct RecentPicture {
    Outcome<RgbaImage> result;  // a thumbnail or the Received page's preview
    std::uint64_t ticket = 0;
};
struct RecentText {
    Outcome<std::string> result;  // the whole text of a text or link item
    std::uint64_t ticket = 0;
};
struct RecentExported {
    Outcome<std::filesystem::path> result;  // the file or folder written
    std::uint64_t ticket = 0;
};

// The one message type background work sends to the window.
using JobEvent = std::variant<Prepared, LockDone, PaperDone, UnlockDone, PhotoDone, WifiProgress, WifiIncoming,
                              WifiReceived, WifiSent, RecentRecorded, RecentPicture, RecentText, RecentExported,
                              FilesPicked, SaveFolderPicked, Launched>;

}  // namespace glint::desktop
