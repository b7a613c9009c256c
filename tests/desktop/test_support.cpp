/*
 * Builds the test fixtures: temporary folders, spool-file helpers, an idle camera and discovery,
 * and a Harness that wires an AppState to fake jobs. Most fake jobs log their request in a
 * FakeJobs shared by the harness and its lambdas, and answer from fields a test can set
 * beforehand. spawn either runs work at once or, with run_jobs false, queues it until run_queued.
 * This lets a test hold a job back and check the state in between.
 */
#include "test_support.hpp"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "glint/app/plain_words.hpp"
#include "glint/media/camera_feed.hpp"
#include "glint/media/finder_thread.hpp"
#include "glint/nearby/discovery.hpp"

namespace glint::desktop::testing {

TempDir::TempDir() {
    // The process id keeps parallel test processes apart, and the counter keeps folders within one
    // process apart. A leftover folder with the same name is removed first.
    static std::atomic<int> counter{0};
    path_ = std::filesystem::temp_directory_path() /
            ("glint-desktop-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ec);
}

Bytes to_bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

std::shared_ptr<const SpoolFile> spool_of(ByteView bytes) {
    auto file = SpoolFile::create(default_spool_folder());
    // Tests cannot go on without the file, so any failure aborts the process.
    if (!file || !file->write_at(0, bytes)) std::abort();
    return std::make_shared<const SpoolFile>(std::move(*file));
}

Bytes content_of(const SpoolFile& file) {
    // Reads at most 64 MiB (64 << 20). A failed read gives empty bytes, which callers cannot tell
    // apart from an empty file.
    auto bytes = file.read_all(64 << 20);
    return bytes ? std::move(*bytes) : Bytes{};
}

PreparedSend prepared_send(std::string title, const std::string& bytes) {
    PreparedSend send;
    send.payload = to_bytes(bytes);
    send.description.title = std::move(title);
    // packed_size matches the payload, so size checks agree with it.
    send.description.packed_size = send.payload.size();
    return send;
}

namespace {

// A camera that is open but has not delivered a frame yet.
class IdleFeed final : public media::FrameFeed {
public:
    std::optional<media::CameraShot> take_newest() override { return std::nullopt; }
    std::optional<CoreError> failure() const override { return std::nullopt; }
};

// Discovery that runs and finds nobody.
class IdleDiscovery final : public nearby::Discovery {
public:
    void advertise(const std::string&, std::uint16_t, const std::string&) override { advertising_ = true; }
    void withdraw() override { advertising_ = false; }
    bool advertising() const override { return advertising_; }
    std::vector<nearby::NearbyPeer> snapshot() override { return {}; }
    std::optional<std::string> take_notice() override { return std::nullopt; }

private:
    bool advertising_ = false;
};

}  // namespace

Harness::Harness(std::vector<std::filesystem::path> paths, WifiWorkers wifi) {
    // Without a discovery starter, Wi-Fi uses one that finds nobody.
    if (!wifi.start_discovery) {
        wifi.start_discovery = []() -> std::unique_ptr<nearby::Discovery> { return std::make_unique<IdleDiscovery>(); };
    }
    SystemServices services;
    services.environment =
        fake_environment({{"GLINTPOST_CONFIG_DIR", config.path().string()}, {"LANG", "de_DE.UTF-8"}});
    // Each lambda holds its own copy of the shared pointer, so the FakeJobs lives as long as the
    // jobs do and the test sees every write.
    auto fake_state = fake;
    Jobs jobs;
    jobs.wifi = std::move(wifi);
    jobs.spawn = [fake_state](std::function<void()> work) {
        if (fake_state->run_jobs) {
            work();
        } else {
            fake_state->queued.push_back(std::move(work));
        }
    };
    jobs.prepare_paths = [fake_state](PreparePathsRequest request) {
        fake_state->prepare_requests.push_back(request);
        // An empty selection fails with "Nothing selected.". Otherwise the title is the first
        // path's file name and the payload is the default "pack".
        if (request.paths.empty()) return Prepared{std::unexpected("Nothing selected.")};
        return Prepared{prepared_send(request.paths.front().filename().string())};
    };
    jobs.lock = [fake_state](const LockRequest& request) {
        fake_state->lock_requests.push_back(request);
        // The sealed result is 80 bytes: a four-character tag followed by bytes of 7. request.next
        // is passed back unchanged.
        Bytes sealed = to_bytes("GPSL");
        sealed.resize(80, 7);
        return LockDone{std::move(sealed), request.next};
    };
    jobs.paper = [fake_state](const PaperRequest& request) {
        fake_state->paper_requests.push_back(request);
        // No file is written; the path is only formed inside the downloads folder.
        return PaperDone{request.downloads_dir / "Glintpost paper - x.pdf", request.protected_payload};
    };
    jobs.unlock = [fake_state](const UnlockRequest& request) {
        fake_state->unlock_requests.push_back(request);
        // Passwords compare exactly, so a different case fails.
        if (request.password != fake_state->unlock_password) {
            return UnlockDone{std::unexpected("Wrong password. Passwords are case sensitive.")};
        }
        return UnlockDone{to_bytes(fake_state->unlocked)};
    };
    jobs.photo_shrink = [fake_state](const PhotoShrinkRequest& request) {
        fake_state->photo_requests.push_back(request);
        return PhotoDone{request.generation,
                         PhotoResult{to_bytes("small"), "photo-small.jpg", "5ma11e7c0py", 900000, 100000}};
    };
    jobs.read_pack = [fake_state](ByteView bytes) -> Outcome<PackSummary> {
        if (fake_state->read_pack) return fake_state->read_pack(bytes);
        return std::unexpected(app::plain_words(CoreError::invalid_pack("bad magic")));
    };
    jobs.read_pack_file = [fake_state](const SpoolFile& file) -> Outcome<PackSummary> {
        const Bytes bytes = content_of(file);
        fake_state->read_pack_files.emplace_back(bytes.begin(),
                                                 bytes.begin() + std::min<std::ptrdiff_t>(std::ssize(bytes), 16));
        if (fake_state->read_pack) return fake_state->read_pack(bytes);
        return std::unexpected(app::plain_words(CoreError::invalid_pack("bad magic")));
    };
    jobs.record_recent = [fake_state](RecentRecordRequest request) {
        if (fake_state->record_error)
            return RecentRecorded{std::unexpected(*fake_state->record_error), request.ticket, fake_state->items};
        RecentItem item;
        // Ids are the count of records plus one, giving "1", "2" and so on. remove_recent leaves
        // recorded alone, so a new id never repeats a removed one. clear_recent empties recorded,
        // so ids start over at "1".
        item.id = std::to_string(fake_state->recorded.size() + 1);
        item.sent = request.record.direction == Direction::Sent;
        item.method = request.record.method;
        item.protected_item = request.record.protected_item;
        item.title = request.record.title;
        item.bytes =
            request.record.pack_file ? content_of(*request.record.pack_file).size() : request.record.pack.size();
        fake_state->recorded.push_back(std::move(request.record));
        // Inserting at the front keeps the list newest first.
        fake_state->items.insert(fake_state->items.begin(), item);
        return RecentRecorded{item, request.ticket, fake_state->items};
    };
    jobs.load_recent = [fake_state] { return fake_state->items; };
    jobs.export_recent = [fake_state](const RecentExportRequest& request) {
        return RecentExported{fake_state->export_result, request.ticket};
    };
    jobs.set_recent_saved_to = [fake_state](const std::string& id, const std::string& path) -> Outcome<void> {
        fake_state->saved_to.emplace_back(id, path);
        for (RecentItem& item : fake_state->items) {
            // Every item with the id gets the path. An unknown id changes nothing and still
            // succeeds.
            if (item.id == id) item.saved_to = path;
        }
        return {};
    };
    jobs.remove_recent = [fake_state](std::string id) -> Outcome<void> {
        std::erase_if(fake_state->items, [&](const RecentItem& item) { return item.id == id; });
        return {};
    };
    jobs.clear_recent = [fake_state]() -> Outcome<void> {
        fake_state->recorded.clear();
        fake_state->items.clear();
        return {};
    };
    jobs.receive_devices.open_camera = [] { return std::make_unique<IdleFeed>(); };
    jobs.receive_devices.start_finder = [] {
        // The finder runs inline, and its decoder finds no codes in any frame.
        return media::FinderThread::inline_for_tests(
            [](const qr::CameraFrame&, codes::GridHint) { return std::vector<Bytes>{}; });
    };
    state = std::make_unique<AppState>(std::move(services), std::move(jobs), std::move(paths));
}

void Harness::run_queued() {
    // The queue is moved out and cleared before running, so jobs that queue more work while they
    // run wait for the next call.
    auto queued = std::move(fake->queued);
    fake->queued.clear();
    for (auto& work : queued) work();
}

}  // namespace glint::desktop::testing
