/*
 * Connects the recent-items store to the window's job table. add_recent_jobs creates one
 * RecentStore in the config folder, with thumbnails made by thumbnail_png, and every store job
 * keeps it alive through its shared pointer. Store errors become text through error_text. The
 * record and load jobs return the whole list as window items, which window_item completes with
 * what is kept on disk. Request tickets are passed back with each result so that the window can
 * match them.
 */
#include "state/recent_jobs.hpp"

#include <system_error>

#include "state/recent_pictures.hpp"
#include "state/status_line.hpp"
#include "state/text_format.hpp"

namespace glint::desktop {

namespace {

// Reads the stored list afresh each time, so a result reflects every change the store made just
// before.
std::vector<RecentItem> window_list(const app::RecentStore& store) {
    std::vector<RecentItem> items;
    for (const app::RecentItem& stored : store.load()) items.push_back(window_item(store, stored));
    return items;
}

}  // namespace

RecentItem window_item(const app::RecentStore& store, const app::RecentItem& stored) {
    RecentItem item;
    // Copies the stored fields; the fields about the kept copy are then filled in from disk.
    static_cast<app::RecentItem&>(item) = stored;
    item.files_folder = store.files_folder(stored.id);
    item.kept_files = store.list_kept_files(stored);
    // A kept file whose size cannot be read is left out of kept_bytes rather than failing the
    // whole item.
    for (const auto& file : item.kept_files) {
        std::error_code error;
        const auto size = std::filesystem::file_size(file, error);
        if (!error) item.kept_bytes += size;
    }
    // With an error code, a failed check returns false, so a thumbnail or kept payload that cannot
    // be reached leaves its path empty.
    std::error_code error;
    if (std::filesystem::is_regular_file(store.thumbnail_path(stored.id), error))
        item.thumbnail = store.thumbnail_path(stored.id);
    if (stored.incomplete() && std::filesystem::is_regular_file(store.kept_payload_path(stored.id), error))
        item.kept_payload = store.kept_payload_path(stored.id);
    return item;
}

void add_recent_jobs(Jobs& jobs, const std::filesystem::path& config_dir) {
    app::RecentStoreHooks hooks = app::default_recent_hooks();
    hooks.make_thumbnail = thumbnail_png;
    auto store = std::make_shared<app::RecentStore>(config_dir, std::move(hooks));

    jobs.record_recent = [store](const RecentRecordRequest& request) {
        const RecentRecord& record = request.record;
        const app::RecentRecordInput input{record.direction == Direction::Sent, record.method, record.title,
                                           record.protected_item, record.spare};
        // A Wi-Fi pack is stored from its spool file; otherwise the bytes in record.pack are
        // stored.
        auto added = record.pack_file ? store->add(*record.pack_file, input) : store->add(record.pack, input);
        // The list is reloaded even on failure, so the window still receives the current list
        // along with the error.
        if (!added)
            return RecentRecorded{std::unexpected(error_text(added.error())), request.ticket, window_list(*store)};
        return RecentRecorded{window_item(*store, *added), request.ticket, window_list(*store)};
    };
    jobs.load_recent_picture = [](const RecentPictureRequest& request) {
        return RecentPicture{read_fitted_picture(request.file, request.max_side), request.ticket};
    };
    jobs.read_recent_text = [store](const RecentItem& item) { return store->read_text(item); };
    // The capture copies read_recent_text as it stands here, so it must be set first; assigning it
    // again later does not change this job.
    jobs.load_recent_text = [read = jobs.read_recent_text](RecentTextRequest request) {
        return RecentText{read(std::move(request.item)), request.ticket};
    };
    jobs.export_recent = [store](const RecentExportRequest& request) {
        auto exported = store->export_kept(request.item, request.folder);
        if (!exported) return RecentExported{std::unexpected(error_text(exported.error())), request.ticket};
        return RecentExported{std::move(*exported), request.ticket};
    };
    jobs.load_recent = [store] { return window_list(*store); };
    jobs.remove_recent = [store](const std::string& id) -> Outcome<void> {
        if (auto removed = store->remove(id); !removed) return std::unexpected(error_text(removed.error()));
        return {};
    };
    jobs.set_recent_saved_to = [store](const std::string& id, const std::string& path) -> Outcome<void> {
        if (auto saved = store->set_saved_to(id, path); !saved) return std::unexpected(error_text(saved.error()));
        return {};
    };
    jobs.apply_recent_limits = [store]() -> Outcome<void> {
        if (auto applied = store->apply_limits(); !applied) return std::unexpected(error_text(applied.error()));
        return {};
    };
    jobs.clear_recent = [store]() -> Outcome<void> {
        if (auto cleared = store->clear(); !cleared) return std::unexpected(error_text(cleared.error()));
        return {};
    };
}

}  // namespace glint::desktop
