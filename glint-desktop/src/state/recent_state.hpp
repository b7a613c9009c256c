#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "glint/base/rgba_image.hpp"
#include "state/job_event.hpp"
#include "state/job_runner.hpp"
#include "state/jobs.hpp"
#include "state/navigation.hpp"
#include "state/opener.hpp"
#include "state/recent_item.hpp"
#include "state/texture_names.hpp"
#include "system/system_services.hpp"

namespace glint::desktop {

enum class RecentFilter : std::uint8_t { All, Received, Sent };

// The texts of one Recent row, made when the list is read.
struct RecentRow {
    std::string details;  // without the age, which changes
    std::string snippet_line;  // the snippet on one line, shortened
    // In place of the buttons of a file item whose kept copy is gone.
    std::string not_kept;
};

inline constexpr const char* kNotKeptText = "Not kept: only the details remain";

// The size of an uploaded picture.
struct PictureSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The view of an item just received or opened from the recent list.
struct ReceivedView {
    RecentItem item;
    bool just_received = false;
    // A fresh receive whose copy is still being kept (the item is not listed yet).
    bool recording = false;
    std::optional<std::string> text;  // the whole text of a text or link item, once read
    bool has_preview_image = false;  // "rev-img" holds the first picture
    std::filesystem::path preview_file;  // the kept file it shows
    // Earlier received items, never saved, whose kept copies keeping this one
    // pushes past the size limit. They stay until the page is left, so that
    // each can still be saved.
    std::vector<RecentItem> pushed_out;
};

// The recent list as last read from the recent store, its thumbnails, and the
// Received page's item with its actions. Everything slow (keeping a copy,
// decoding pictures, reading a text, exporting) runs in jobs; this side only
// starts them and takes their events.
class RecentState {
public:
    RecentState(JobRunner& jobs, Navigation& navigation, TextureNames& textures, SystemServices& services,
                Opener& opener);

    const std::vector<RecentItem>& items() const { return items_; }
    // One row per item, in the same order.
    const std::vector<RecentRow>& rows() const { return rows_; }
    void reload();

    // The one entry point for recording a finished transfer, sent or
    // received: the store keeps its copy in a job, then the list reloads.
    void add(RecentRecord record);
    // A fresh receive: recorded like add(), while Received shows `known` (what
    // the manifest tells) until the kept item is ready.
    // Earlier received copies the store's limit removes for it are spared
    // while the page shows them (ReceivedView::pushed_out).
    void add_received(RecentRecord record, RecentItem known);
    // Whether a job of the store is still running (the window keeps polling).
    bool busy() const { return !tickets_.empty(); }

    // --- The list -----------------------------------------------------------------------
    RecentFilter filter() const { return filter_; }
    void set_filter(RecentFilter filter) { filter_ = filter; }
    bool passes_filter(const RecentItem& item) const;

    // The texture name of an item's thumbnail ("thumb-{id}"), or nothing while
    // it has none (yet). The first call starts decoding it.
    std::optional<std::string> thumbnail(const RecentItem& item);
    // A decoded image waiting to be uploaded under its texture name; the
    // drawing side uploads it and calls uploaded().
    const std::map<std::string, RgbaImage>& to_upload() const { return to_upload_; }
    void uploaded(const std::string& name, bool ok);
    // The size of an uploaded picture (to keep its proportions when drawn).
    PictureSize picture_size(const std::string& name) const;

    // --- Received -----------------------------------------------------------------------
    const std::optional<ReceivedView>& received_view() const { return received_; }
    // Shows an item of the list on Received (not as just received).
    void open_item(const RecentItem& item);
    // Forgets the Received page's item and its preview.
    void close_received();

    // Item actions. open and reveal hand the kept copy to the system; a file
    // that may not be opened directly (app::may_open_directly) is revealed.
    void open(const RecentItem& item);
    void reveal(const RecentItem& item);
    // Asks for a folder (the dialog runs off the window thread), then copies
    // the kept copy there in a job.
    void start_save(const RecentItem& item);
    bool saving() const { return save_ticket_ != 0; }
    void copy_text();
    // Deletes the item and its kept copy; the caller then goes Home.
    void remove(const std::string& id);
    // Deletes every item and kept copy (Settings).
    void clear();

    // Whether an item's kept copy is larger than the store keeps once a newer
    // transfer is recorded.
    static bool too_large_to_keep(const RecentItem& item);

    void on(RecentRecorded event);
    void on(RecentPicture event);
    void on(RecentText event);
    void on(RecentExported event);
    void on(SaveFolderPicked event);

private:
    enum class TicketFor : std::uint8_t { Record, Thumbnail, Preview, Text, Export };
    struct Ticket {
        TicketFor what;
        std::string name;  // the texture, or the item id
    };
    std::uint64_t issue(TicketFor what, std::string name);
    // Takes the list the store gives; says on the status line which kept
    // copies the store's limits removed since the last list.
    void set_items(std::vector<RecentItem> items);
    // The unsaved received copies a new item of `incoming_bytes` would push past the limit.
    std::vector<RecentItem> pushed_out_by(std::uint64_t incoming_bytes) const;
    // Lets the store remove the copies spared for the Received page.
    void release_spared();
    void start_preview();

    JobRunner& jobs_;
    Navigation& navigation_;
    TextureNames& textures_;
    SystemServices& services_;
    Opener& opener_;

    std::vector<RecentItem> items_;
    std::vector<RecentRow> rows_;
    std::map<std::string, PictureSize> sizes_;
    RecentFilter filter_ = RecentFilter::All;
    std::optional<ReceivedView> received_;
    std::uint64_t received_ticket_ = 0;  // the recording or preview the page waits for
    std::uint64_t save_ticket_ = 0;
    RecentItem save_item_;  // the item being saved
    // The recording that spares copies for the Received page, and whether it
    // has finished; the spares are released once both it is done and the
    // page has been left.
    std::uint64_t spare_ticket_ = 0;
    bool spare_recorded_ = false;

    enum class Thumb : std::uint8_t { Loading, Ready, None };
    std::map<std::string, Thumb> thumbs_;  // by texture name
    std::map<std::string, RgbaImage> to_upload_;
    std::map<std::uint64_t, Ticket> tickets_;
    std::uint64_t next_ticket_ = 1;
};

}  // namespace glint::desktop
