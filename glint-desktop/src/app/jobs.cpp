/*
 * Builds the Jobs bundle that the app's background work runs through. Lock and unlock call glint's
 * payload sealing and opening, and turn a core error into a capitalized message inside the
 * returned event. The recent list is a vector in memory that the add and load closures share
 * through one shared_ptr. spawn runs each piece of work on a detached thread.
 */
#include "app/jobs.hpp"

#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "envelope.hpp"
#include "ui/text_format.hpp"

namespace glint::desktop {

namespace {

std::string error_text(const CoreError& error) { return capitalize_first(error.message()); }

// request.next is passed through unchanged whether sealing succeeds or fails, so the event's
// receiver gets it in both cases.
LockDone lock_job(LockRequest request) {
    auto sealed = glint::lock_payload(request.payload, request.password);
    if (!sealed) return LockDone{std::unexpected(error_text(sealed.error())), request.next};
    return LockDone{std::move(*sealed), request.next};
}

UnlockDone unlock_job(UnlockRequest request) {
    auto opened = glint::unlock_payload(request.envelope, request.password);
    if (!opened) return UnlockDone{std::unexpected(error_text(opened.error()))};
    return UnlockDone{std::move(*opened)};
}

Prepared prepare_paths_job(PreparePathsRequest request) {
    if (request.paths.empty()) return Prepared{std::unexpected("Nothing selected.")};
    return Prepared{std::unexpected("Sending files is not available yet.")};
}

Prepared prepare_text_job(PrepareTextRequest) {
    return Prepared{std::unexpected("Sending text is not available yet.")};
}

}  // namespace

// The thread is detached, so nobody can join it later. If std::thread cannot start a thread it
// throws system_error, and the process then ends.
void spawn_thread(std::function<void()> work) {
    try {
        std::thread(std::move(work)).detach();
    } catch (const std::system_error&) {
        // Without threads the program cannot do its work at all.
        std::terminate();
    }
}

Jobs standard_jobs(std::filesystem::path config_dir) {
    (void)config_dir;
    Jobs jobs;
    jobs.prepare_paths = prepare_paths_job;
    jobs.prepare_text = prepare_text_job;
    jobs.lock = lock_job;
    jobs.unlock = unlock_job;
    jobs.read_pack = [](ByteView) -> Outcome<PackSummary> {
        return std::unexpected("invalid pack: not a pack");
    };
    // Until the recent store keeps files, items are listed for this run only.
    auto items = std::make_shared<std::vector<RecentItem>>();
    // Both closures hold the same shared_ptr, so the vector lives as long as either closure does.
    // Ids are the list size before insertion plus one: the first record gets "1", the second "2".
    // Each new item goes to the front, and size is the pack's byte count.
    jobs.add_recent = [items](RecentRecord record) -> Outcome<RecentItem> {
        RecentItem item;
        item.id = std::to_string(items->size() + 1);
        item.direction = record.direction;
        item.method = record.method;
        item.protected_item = record.protected_item;
        item.title = record.title;
        item.size = record.pack.size();
        items->insert(items->begin(), item);
        return item;
    };
    // Returns a copy of the whole list, newest first.
    jobs.load_recent = [items] { return *items; };
    jobs.spawn = spawn_thread;
    return jobs;
}

}  // namespace glint::desktop
