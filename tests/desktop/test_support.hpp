#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "state/app_state.hpp"
#include "support/fake_environment.hpp"

namespace glint::desktop::testing {

// A folder under the system's temporary folder, removed at the end of the test.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

using app::testing::fake_environment;

// Jobs that run at once on the calling thread and answer with canned events,
// with an in-memory recent list.
struct FakeJobs {
    std::vector<RecentRecord> recorded;
    std::vector<RecentItem> items;  // the recent list, newest first
    std::optional<std::string> record_error;  // the recording job fails with this
    Outcome<std::filesystem::path> export_result = std::unexpected("disk full");
    std::vector<std::pair<std::string, std::string>> saved_to;  // (id, path)
    std::vector<LockRequest> lock_requests;
    std::vector<PaperRequest> paper_requests;
    std::vector<PreparePathsRequest> prepare_requests;
    std::vector<PhotoShrinkRequest> photo_requests;
    std::vector<UnlockRequest> unlock_requests;
    std::string unlock_password = "right";  // the unlock job opens only with this
    std::string unlocked = "GPPK";  // and gives these bytes
    bool run_jobs = true;  // false: jobs are queued, not run
    std::vector<std::function<void()>> queued;  // jobs not yet run
    std::function<Outcome<PackSummary>(ByteView)> read_pack;
    // A pack in a file is read back whole and handed to read_pack.
    std::vector<std::string> read_pack_files;  // how each file read began (its first bytes)
};

// An AppState over a temporary configuration folder with fake jobs.
struct Harness {
    TempDir config;
    std::shared_ptr<FakeJobs> fake = std::make_shared<FakeJobs>();
    std::unique_ptr<AppState> state;

    // `wifi`: the listener, workers and discovery of Wi-Fi transfers (none by default).
    explicit Harness(std::vector<std::filesystem::path> paths = {}, WifiWorkers wifi = {});
    void run_queued();
};

// A prepared send with a payload of `bytes`.
PreparedSend prepared_send(std::string title, const std::string& bytes = "pack");

Bytes to_bytes(std::string_view text);

// A spool file holding `bytes`.
std::shared_ptr<const SpoolFile> spool_of(ByteView bytes);
// The whole content of a spool file.
Bytes content_of(const SpoolFile& file);

}  // namespace glint::desktop::testing

namespace glint::desktop {

// A status in a failed expectation: its kind and its words.
inline void PrintTo(const Status& status, std::ostream* out) {
    constexpr const char* kNames[] = {"error", "busy", "done", "attention"};
    *out << kNames[static_cast<int>(status.kind)] << " \"" << status.text << '"';
}

}  // namespace glint::desktop
