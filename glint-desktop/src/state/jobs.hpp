#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "glint/app/received_title.hpp"
#include "glint/app/settings.hpp"
#include "glint/base/bytes.hpp"
#include "glint/pack/pack.hpp"
#include "state/job_event.hpp"
#include "state/receive_devices.hpp"
#include "state/recent_item.hpp"
#include "state/wifi_workers.hpp"

namespace glint::desktop {

// Inputs of the jobs: copies of what they need, owned by the job.
struct PreparePathsRequest {
    std::vector<std::filesystem::path> paths;
    bool single_is_folder = false;
    std::vector<std::string> extra_excludes;
    bool raised_cap = false;
    app::LargePhotosSetting large_photos = app::LargePhotos::Ask;
    std::uint32_t large_photo_kb = 500;
    std::uint64_t generation = 0;
    // Files adding up to more than this are packed into a spool file rather
    // than memory (the raised codes cap: above it, only Wi-Fi can send them).
    std::uint64_t largest_in_memory = 128ull << 20;
};

struct PrepareTextRequest {
    std::string text;  // untrimmed
    std::uint64_t generation = 0;
};

struct LockRequest {
    Bytes payload;
    std::string password;
    LockNext next = LockNext::Codes;
    std::uint64_t generation = 0;
};

struct PaperRequest {
    Bytes payload;  // what the codes carry: the pack or its envelope
    bool protected_payload = false;
    Bytes plain_pack;  // the pack a protected page is described from (empty otherwise)
    std::string title;
    std::filesystem::path downloads_dir;
    bool letter = false;
    std::uint64_t generation = 0;
};

struct UnlockRequest {
    // Shared with the window's pending item, so a try copies nothing.
    std::shared_ptr<const Bytes> envelope;
    std::string password;
    std::uint64_t generation = 0;  // the try this answers
};

struct PhotoShrinkRequest {
    PhotoCandidate candidate;
    std::uint8_t size_index = 2;
    std::uint8_t quality_index = 1;
    std::uint64_t generation = 0;
};

// The recent store's jobs.
struct RecentRecordRequest {
    RecentRecord record;
    std::uint64_t ticket = 0;
};
struct RecentPictureRequest {
    std::filesystem::path file;
    int max_side = 256;  // fitted into this many pixels each way
    std::uint64_t ticket = 0;
};
struct RecentTextRequest {
    RecentItem item;
    std::uint64_t ticket = 0;
};
struct RecentExportRequest {
    RecentItem item;
    std::filesystem::path folder;
    std::uint64_t ticket = 0;
};

// What the window needs to know of a received pack to list it.
using PackSummary = app::PackSummary;

// The work behind the start_… operations and behind completing a receive.
// Each job function runs on its own thread and returns its final event.
struct Jobs {
    std::function<Prepared(PreparePathsRequest)> prepare_paths;
    std::function<Prepared(PrepareTextRequest)> prepare_text;
    std::function<LockDone(LockRequest)> lock;
    std::function<PaperDone(PaperRequest)> paper;
    std::function<UnlockDone(UnlockRequest)> unlock;
    std::function<PhotoDone(PhotoShrinkRequest)> photo_shrink;

    // Reads a received pack's manifest (on the window thread, as it
    // completes a receive), in memory or in its spool file.
    std::function<Outcome<PackSummary>(ByteView)> read_pack;
    std::function<Outcome<PackSummary>(const SpoolFile&)> read_pack_file;
    // The recent store. Recording (unpacking, snippet, thumbnail), decoding
    // pictures, reading texts and exporting run as jobs; the rest is quick
    // and runs on the window thread.
    std::function<RecentRecorded(RecentRecordRequest)> record_recent;
    std::function<RecentPicture(RecentPictureRequest)> load_recent_picture;
    std::function<RecentText(RecentTextRequest)> load_recent_text;
    std::function<RecentExported(RecentExportRequest)> export_recent;
    std::function<std::vector<RecentItem>()> load_recent;
    std::function<Outcome<void>(std::string id)> remove_recent;
    std::function<Outcome<void>(std::string id, std::string path)> set_recent_saved_to;
    std::function<Outcome<void>()> clear_recent;
    // The whole text of a text or link item (text.txt, else its snippet).
    std::function<std::string(RecentItem)> read_recent_text;

    // Listening, PIN, the Wi-Fi workers and nearby discovery.
    WifiWorkers wifi;

    // Starts a job; by default on a new detached thread.
    std::function<void(std::function<void()>)> spawn;

    // The camera and code-finder threads of a receive by camera.
    ReceiveDevices receive_devices;
};

// The jobs of the real program.
Jobs standard_jobs(const std::filesystem::path& config_dir);

// The codes limit on the bytes sent: 32 MiB, or 128 MiB when raised.
std::uint64_t codes_size_limit(bool raised_cap);

// What the Ready page shows about a built pack.
SendDescription describe_pack(const pack::BuiltPack& pack, std::string title, std::uint64_t file_count,
                              std::uint64_t skipped_count, bool raised_cap);
// The same for a pack of `packed_size` bytes in a file (no text snippet).
SendDescription describe_pack(const pack::Manifest& manifest, std::uint64_t packed_size, std::string title,
                              std::uint64_t file_count, std::uint64_t skipped_count, bool raised_cap);

// Runs a job on a new detached thread, "glint-job".
void spawn_job_thread(std::function<void()> work);

}  // namespace glint::desktop
