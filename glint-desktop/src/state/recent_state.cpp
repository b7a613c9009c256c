/*
 * Keeps the window-side state of the recent list and the Received page, starting slow work as jobs
 * and folding their events back in. Each job gets a ticket from issue(), kept in tickets_ with
 * what it is for. The on() handlers match an event's ticket against received_ticket_, save_ticket_
 * or spare_ticket_ and drop events that no longer apply. Decoded pictures wait in to_upload_ until
 * the drawing side reports through uploaded() whether the texture was made. Saving is a chain: a
 * folder picked on a spawned thread, then an export job under the same ticket.
 */
#include "state/recent_state.hpp"

#include <algorithm>
#include <set>

#include <fmt/format.h>

#include "glint/app/kept_file_opening.hpp"
#include "glint/app/recent_store.hpp"
#include "glint/base/picture_name.hpp"
#include "glint/base/utf8_text.hpp"
#include "state/recent_pictures.hpp"
#include "state/recent_texts.hpp"

namespace glint::desktop {

namespace {

// The one texture name for whatever preview the Received page shows, so a new preview replaces the
// old one under the same name.
constexpr const char* kPreviewTexture = "rev-img";
// The cut counts bytes, so it can fall inside a multi-byte character; the row text goes through
// utf8::lossy afterwards.
constexpr std::size_t kRowSnippetBytes = 160;

// Names the texture and the keys of thumbs_, to_upload_ and sizes_; for example, the id "42" gives
// "thumb-42".
std::string thumbnail_name(const std::string& id) { return "thumb-" + id; }

bool is_picture_file(const std::filesystem::path& file) { return is_picture_name(file.filename().native()); }

// The single kept file, or the kept folder when there are several.
std::filesystem::path kept_target(const RecentItem& item) {
    // With no kept files this also gives files_folder, which is why callers check has_kept_copy()
    // first.
    return item.kept_files.size() == 1 ? item.kept_files.front() : item.files_folder;
}

}  // namespace

// Only references are held, so all five objects must outlive this one.
RecentState::RecentState(JobRunner& jobs, Navigation& navigation, TextureNames& textures, SystemServices& services,
                         Opener& opener)
    : jobs_(jobs), navigation_(navigation), textures_(textures), services_(services), opener_(opener) {}

void RecentState::reload() {
    // Without a loader nothing happens and the current list stays.
    if (const auto& load = jobs_.jobs().load_recent) set_items(load());
}

void RecentState::set_items(std::vector<RecentItem> items) {
    // Items still listed that had a kept copy and have none now lost it to
    // the store's limits: said, never silently.
    std::vector<std::string> lost;
    for (const RecentItem& item : items) {
        // Matched by id against the previous list; a new item has no earlier entry and is never
        // counted as lost.
        const auto before = std::ranges::find(items_, item.id, &RecentItem::id);
        if (before != items_.end() && before->has_kept_copy() && !item.has_kept_copy()) lost.push_back(item.title);
    }
    if (!lost.empty()) navigation_.set_status(Status::attention(kept_copies_removed_text(lost)));

    // items_ is replaced only after that comparison, which needs the old list.
    items_ = std::move(items);
    rows_.clear();
    for (const RecentItem& item : items_) {
        // A row shows one line of the snippet; more would only be clipped.
        const std::string_view snippet = item.snippet_text();
        std::string line = one_line(snippet.substr(0, std::min<std::size_t>(snippet.size(), kRowSnippetBytes)));
        // Text items never have a kept file, so the note only marks file items whose copy is gone.
        std::string not_kept = item.is_text() || item.has_kept_copy() ? "" : kNotKeptText;
        rows_.push_back(RecentRow{recent_row_details(item), utf8::lossy(line), std::move(not_kept)});
    }
    // Thumbnails of items no longer listed are forgotten, so the cache never
    // holds more than the list does.
    std::set<std::string> listed;
    for (const RecentItem& item : items_) listed.insert(thumbnail_name(item.id));
    // Erasing through the returned iterator keeps the loop valid while it removes entries.
    for (auto it = thumbs_.begin(); it != thumbs_.end();) {
        if (listed.contains(it->first)) {
            ++it;
            continue;
        }
        // A forgotten thumbnail also loses its texture, pending upload and size, so a later
        // thumbnail() call for the same id starts a fresh decode.
        textures_.drop(it->first);
        to_upload_.erase(it->first);
        sizes_.erase(it->first);
        it = thumbs_.erase(it);
    }
}

std::uint64_t RecentState::issue(TicketFor what, std::string name) {
    // Tickets count up from 1, which leaves 0 free to mean "none" in received_ticket_,
    // save_ticket_ and spare_ticket_.
    const std::uint64_t ticket = next_ticket_++;
    tickets_.emplace(ticket, Ticket{what, std::move(name)});
    return ticket;
}

// --- Recording --------------------------------------------------------------------------

void RecentState::add(RecentRecord record) {
    // A Record ticket needs no name; it keeps busy() true until on(RecentRecorded) erases it.
    const std::uint64_t ticket = issue(TicketFor::Record, {});
    jobs_.start(&Jobs::record_recent, RecentRecordRequest{std::move(record), ticket});
}

void RecentState::add_received(RecentRecord record, RecentItem known) {
    const std::uint64_t ticket = issue(TicketFor::Record, {});
    // Any earlier Received page is left first, which can release the copies it spared and drops
    // its pending preview.
    close_received();
    // A text item keeps no copy, so it counts as 0 bytes against the limit.
    std::vector<RecentItem> pushed_out = pushed_out_by(known.is_text() ? 0 : known.bytes);
    // The ids of the copies this recording would push out go into record.spare, so they stay while
    // the page shows them.
    for (const RecentItem& item : pushed_out) record.spare.insert(item.id);
    // Only a recording that pushes something out becomes the spare ticket; spare_recorded_ stays
    // false until its RecentRecorded arrives.
    if (!pushed_out.empty()) {
        spare_ticket_ = ticket;
        spare_recorded_ = false;
    }
    // The view starts as just received and still recording, with no text or preview, showing what
    // the manifest told.
    received_ = ReceivedView{std::move(known), true, true, std::nullopt, false, {}, std::move(pushed_out)};
    received_ticket_ = ticket;
    jobs_.start(&Jobs::record_recent, RecentRecordRequest{std::move(record), ticket});
}

std::vector<RecentItem> RecentState::pushed_out_by(std::uint64_t incoming_bytes) const {
    // The store's own rule, with the new item first.
    std::vector<std::uint64_t> sizes{incoming_bytes};
    // sizes has one more entry than items_, so below over[i + 1] lines up with items_[i]. For
    // example, with three listed items sizes holds four entries, and over[3] describes items_[2].
    for (const RecentItem& item : items_) sizes.push_back(item.kept_bytes);
    const std::vector<bool> over = app::over_kept_limit(sizes);
    std::vector<RecentItem> pushed;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const RecentItem& item = items_[i];
        // Sent items, items with no kept copy and items already saved elsewhere are never reported
        // as pushed out.
        if (over[i + 1] && !item.sent && item.has_kept_copy() && !item.saved_to) pushed.push_back(item);
    }
    return pushed;
}

void RecentState::release_spared() {
    // The spare state is cleared first, so a later close_received cannot release again. The store
    // then applies its limits with nothing spared, and the reload shows the result.
    spare_ticket_ = 0;
    spare_recorded_ = false;
    if (const auto& apply = jobs_.jobs().apply_recent_limits) (void)apply();
    reload();
}

void RecentState::on(RecentRecorded event) {
    tickets_.erase(event.ticket);
    // A failed recording that still came with a list uses that list; the store is read again only
    // when there is neither.
    if (event.result || !event.list.empty()) {
        set_items(std::move(event.list));
    } else {
        reload();
    }
    // Spares are released once the recording has finished and the page is gone; close_received
    // covers the case where the page is left last.
    if (event.ticket == spare_ticket_) {
        spare_recorded_ = true;
        // The page that showed the copies was left while they were being kept.
        if (!received_ || received_ticket_ != event.ticket) release_spared();
    }
    // Events of other recordings, or of a page since left or replaced, stop here after updating
    // the list.
    if (!received_ || received_ticket_ != event.ticket) return;
    received_ticket_ = 0;
    received_->recording = false;
    if (!event.result) {
        // The pack could not be opened or kept: nothing to show after all.
        // A Wi-Fi sender was told it arrived when the last byte did.
        std::string text = "Could not open: " + event.result.error();
        if (received_->item.method == app::TransferMethod::WiFi) {
            text += ". The sender believes it delivered, so ask for it to be sent again.";
        }
        navigation_.set_status(Status::error(std::move(text)));
        close_received();
        navigation_.show(Screen::Home);
        return;
    }
    // The kept item replaces what the manifest told, and the preview is then read from the kept
    // files.
    received_->item = std::move(*event.result);
    start_preview();
}

// --- Thumbnails ------------------------------------------------------------------------

std::optional<std::string> RecentState::thumbnail(const RecentItem& item) {
    // An item without a thumbnail file never starts a job.
    if (item.thumbnail.empty()) return std::nullopt;
    std::string name = thumbnail_name(item.id);
    // try_emplace lets only the first call per name start a decode. A thumbnail marked None is not
    // retried until the item leaves the list and its entry is erased.
    auto [it, fresh] = thumbs_.try_emplace(name, Thumb::Loading);
    if (fresh) {
        const std::uint64_t ticket = issue(TicketFor::Thumbnail, name);
        jobs_.start(&Jobs::load_recent_picture, RecentPictureRequest{item.thumbnail, kThumbnailSide, ticket});
    }
    // Ready alone is not enough: the texture must also still be registered.
    if (it->second == Thumb::Ready && textures_.contains(name)) return name;
    return std::nullopt;
}

PictureSize RecentState::picture_size(const std::string& name) const {
    const auto it = sizes_.find(name);
    return it == sizes_.end() ? PictureSize{} : it->second;
}

void RecentState::uploaded(const std::string& name, bool ok) {
    // The size is kept only on success and is read from the pending image before that image is
    // erased.
    if (auto it = to_upload_.find(name); it != to_upload_.end() && ok)
        sizes_[name] = PictureSize{it->second.width, it->second.height};
    to_upload_.erase(name);
    // The preview has no thumbs_ entry; its outcome goes to the Received view instead.
    if (name == kPreviewTexture) {
        if (ok) textures_.add(name);
        if (received_) received_->has_preview_image = ok;
        return;
    }
    auto it = thumbs_.find(name);
    // A thumbnail whose item left the list during the upload is ignored.
    if (it == thumbs_.end()) return;
    it->second = ok ? Thumb::Ready : Thumb::None;
    if (ok) textures_.add(name);
}

void RecentState::on(RecentPicture event) {
    // extract removes the ticket and returns its entry, so an unknown or repeated ticket gives an
    // empty handle and is ignored.
    auto ticket = tickets_.extract(event.ticket);
    if (ticket.empty()) return;
    const std::string& name = ticket.mapped().name;
    if (ticket.mapped().what == TicketFor::Preview) {
        // Only the preview of the item still shown is wanted.
        if (!received_ || received_ticket_ != event.ticket) return;
        received_ticket_ = 0;
        // A failed preview leaves nothing to upload, so has_preview_image stays false.
        if (event.result) to_upload_[name] = std::move(*event.result);
        return;
    }
    auto it = thumbs_.find(name);
    if (it == thumbs_.end()) return;  // the item left the list meanwhile
    if (event.result) {
        to_upload_[name] = std::move(*event.result);
    } else {
        it->second = Thumb::None;  // remembered as having none
    }
}

// --- Received ---------------------------------------------------------------------------

void RecentState::open_item(const RecentItem& item) {
    navigation_.clear_status();
    close_received();
    // An opened item is neither just received nor recording, and spares nothing.
    received_ = ReceivedView{item, false, false, std::nullopt, false, {}, {}};
    navigation_.show(Screen::Received);
    start_preview();
}

void RecentState::close_received() {
    // Read before the reset, since only the view holds the pushed-out list.
    const bool showed_spares = received_ && !received_->pushed_out.empty();
    received_.reset();
    // If the recording has not finished yet, on(RecentRecorded) releases the spares when it does.
    if (showed_spares && spare_ticket_ != 0 && spare_recorded_) release_spared();
    // With the ticket cleared, a late preview or text event for the old item is dropped. Its
    // texture and any pending upload go too.
    received_ticket_ = 0;
    textures_.drop(kPreviewTexture);
    to_upload_.erase(kPreviewTexture);
}

void RecentState::start_preview() {
    if (!received_) return;
    const RecentItem& item = received_->item;
    // A text item is read whole in a job. A file item previews its first kept file whose name
    // looks like a picture; with none, nothing is shown.
    if (item.is_text()) {
        received_ticket_ = issue(TicketFor::Text, item.id);
        jobs_.start(&Jobs::load_recent_text, RecentTextRequest{item, received_ticket_});
        return;
    }
    const auto picture = std::ranges::find_if(item.kept_files, is_picture_file);
    if (picture == item.kept_files.end()) return;
    received_->preview_file = *picture;
    // From here the page waits on this ticket; preview events carrying any other ticket are
    // dropped.
    received_ticket_ = issue(TicketFor::Preview, kPreviewTexture);
    jobs_.start(&Jobs::load_recent_picture, RecentPictureRequest{*picture, kPreviewSide, received_ticket_});
}

void RecentState::on(RecentText event) {
    tickets_.erase(event.ticket);
    if (!received_ || received_ticket_ != event.ticket) return;
    received_ticket_ = 0;
    // If reading fails, the snippet stands in for the whole text.
    received_->text = event.result ? std::move(*event.result) : std::string(received_->item.snippet_text());
}

void RecentState::open(const RecentItem& item) {
    if (!item.has_kept_copy()) return;
    const std::filesystem::path target = kept_target(item);
    // A title can hide a file's real name ("holiday.jpg" over a desktop
    // entry): anything but a document, picture, sound, video or text is
    // shown in its folder, never handed to whatever would run it.
    if (item.kept_files.size() == 1 && !app::may_open_directly(target)) {
        navigation_.set_status(Status::attention(
            fmt::format("{} is not a document, picture, sound, video or text, so it is shown in its folder instead.",
                        target.filename().string())));
        opener_.show_in_folder(target);
        return;
    }
    // Several kept files open as their folder, through kept_target.
    opener_.open(target);
}

void RecentState::reveal(const RecentItem& item) {
    if (!item.has_kept_copy()) return;
    opener_.show_in_folder(kept_target(item));
}

void RecentState::start_save(const RecentItem& item) {
    // Only one save runs at a time; a second start_save while one is running does nothing.
    if (!item.has_kept_copy() || saving()) return;
    if (!services_.file_picker) {
        navigation_.set_status(Status::error(kNoFolderChooserText));
        return;
    }
    save_ticket_ = issue(TicketFor::Export, item.id);
    save_item_ = item;
    // The folder dialog runs on its own thread: the window keeps drawing
    // while it is open, and its answer comes back as an event.
    FilePicker* picker = services_.file_picker.get();  // lives as long as the process
    // The task copies the picker pointer, the ticket and the sender, and holds no reference to
    // this object.
    jobs_.spawn([picker, ticket = save_ticket_, sender = jobs_.sender()] {
        SaveFolderPicked picked{{}, ticket};
        try {
            Picked chosen = picker->pick_folder();
            if (!chosen.paths.empty()) picked.folder = std::move(chosen.paths.front());
            picked.no_dialog = chosen.no_dialog;
        } catch (...) {
            picked.folder.reset();  // a dialog that failed counts as cancelled
        }
        sender.send(std::move(picked));
    });
}

void RecentState::on(SaveFolderPicked event) {
    // An answer for a save that is no longer current is ignored.
    if (event.ticket != save_ticket_) return;
    if (!event.folder) {
        tickets_.erase(event.ticket);
        save_ticket_ = 0;
        // A plain cancel ends the save silently; only a pick reported as no_dialog is told on the
        // status line.
        if (event.no_dialog) navigation_.set_status(Status::error(kNoFolderChooserText));
        return;
    }
    // The same ticket follows the copy, which reports as RecentExported.
    jobs_.start(&Jobs::export_recent, RecentExportRequest{save_item_, *event.folder, save_ticket_});
}

void RecentState::on(RecentExported event) {
    // The ticket is erased even for a stale export, so busy() can become false.
    tickets_.erase(event.ticket);
    if (event.ticket != save_ticket_) return;
    save_ticket_ = 0;
    if (!event.result) {
        navigation_.set_status(Status::error("Save failed: " + event.result.error()));
        return;
    }
    const std::string path = event.result->string();
    // The path is stored through the jobs' setter when one exists, then the list reloads to show
    // it.
    if (const auto& set = jobs_.jobs().set_recent_saved_to) (void)set(save_item_.id, path);
    reload();
    // The Received page holds its own copies of items, including spared ones, so the saved path is
    // written into those as well.
    if (received_ && received_->item.id == save_item_.id) received_->item.saved_to = path;
    if (received_) {
        for (RecentItem& pushed : received_->pushed_out) {
            if (pushed.id == save_item_.id) pushed.saved_to = path;
        }
    }
    navigation_.set_status(Status::done(fmt::format("Saved to {}", path)));
}

void RecentState::copy_text() {
    if (!received_ || !received_->item.is_text() || !services_.clipboard) return;
    // Until the whole text has been read, the snippet is what gets copied.
    const std::string text = received_->text ? *received_->text : std::string(received_->item.snippet_text());
    if (services_.clipboard->set_text(text)) navigation_.set_status(Status::done("Copied."));
}

void RecentState::remove(const std::string& id) {
    if (const auto& remove = jobs_.jobs().remove_recent) (void)remove(id);
    // The thumbnail state for the id is dropped here directly, even when no loader exists to
    // reload the list.
    const std::string name = thumbnail_name(id);
    thumbs_.erase(name);
    to_upload_.erase(name);
    textures_.drop(name);
    reload();
}

void RecentState::clear() {
    if (const auto& clear = jobs_.jobs().clear_recent) (void)clear();
    reload();
}

// Compares the kept size, not the item's full byte count.
bool RecentState::too_large_to_keep(const RecentItem& item) { return item.kept_bytes > app::kMaxKeptBytes; }

bool RecentState::passes_filter(const RecentItem& item) const {
    switch (filter_) {
        case RecentFilter::All: return true;
        case RecentFilter::Received: return !item.sent;
        case RecentFilter::Sent: return item.sent;
    }
    // Reached only for a value outside the enum, which then passes.
    return true;
}

}  // namespace glint::desktop
