/*
 * Searches camera frames for codes on one background thread and feeds them to its own ReceiveLoop,
 * which is built with no finder workers and used only to sort codes. offer puts a frame in a
 * latest-only slot, displacing any frame not yet taken. The thread turns each frame into a
 * FinderReport queued for take_reports, and the frames' pixels come back through take_spent. In
 * the inline test mode, offer searches at once on the caller's thread.
 */
#include "glint/media/finder_thread.hpp"

#include <mutex>

#include "glint/base/channel.hpp"
#include "glint/base/thread.hpp"
#include "glint/media/frame_memory.hpp"
#include "glint/qr/find_codes.hpp"

namespace glint::media {

struct FinderThread::Shared {
    explicit Shared(CodeFinder find) : find(std::move(find)), loop(0) {}

    // Only the searching side touches these.
    CodeFinder find;
    ReceiveLoop loop;
    bool delivered = false;

    using Job = std::pair<qr::CameraFrame, std::chrono::steady_clock::time_point>;
    LatestSlot<Job> job;
    ChannelQueue<FinderReport> reports;

    std::mutex spent_mutex;
    std::vector<Bytes> spent;  // pixels of frames searched or skipped, for take_spent
};

namespace {

// Keeps a frame's pixels for take_spent; returns what did not fit, to be
// freed by the caller outside the lock.
Bytes keep_spent(FinderThread::Shared& shared, Bytes pixels) {
    std::lock_guard lock(shared.spent_mutex);
    // At most kSpareFrameBuffers are held. The rest is returned, and a caller that drops it frees
    // it after the lock is released.
    if (shared.spent.size() >= kSpareFrameBuffers) return pixels;
    shared.spent.push_back(std::move(pixels));
    return {};
}

ReceiverFigures figures_of(const codes::LightReceiver& receiver) {
    ReceiverFigures figures;
    const codes::ReceiverCounters& counters = receiver.counters();
    figures.accepted = counters.accepted;
    figures.damaged = counters.damaged;
    figures.rejected = counters.rejected;
    figures.bytes = counters.bytes;
    figures.distinct = receiver.seen_count();
    figures.k = receiver.header() ? receiver.header()->k : 0;
    figures.progress = receiver.progress();
    figures.header_known = receiver.header().has_value();
    return figures;
}

FinderReport search(FinderThread::Shared& shared, const qr::CameraFrame& frame,
                    std::chrono::steady_clock::time_point taken) {
    FinderReport report;
    report.taken = taken;
    report.searched = std::chrono::steady_clock::now();
    // The hint is asked for before this frame's codes are sorted, so it reflects only the codes
    // heard so far.
    const codes::GridHint hint = shared.loop.next_grid_hint();
    const std::vector<Bytes> codes = shared.find(frame, hint);
    report.codes = codes.size();
    // After the payload is delivered, codes are still counted but no longer sorted, and the
    // figures keep being reported.
    if (!shared.delivered) {
        FrameOutcome outcome = shared.loop.take_frame_codes(codes);
        report.notes = std::move(outcome.notes);
        if (outcome.completed && shared.loop.payload()) {
            // The copy the window takes over, made here and not on the window thread.
            report.payload = *shared.loop.payload();
            shared.delivered = true;
        }
    }
    report.figures = figures_of(shared.loop.receiver());
    return report;
}

void run_finder(const std::shared_ptr<FinderThread::Shared>& shared) {
    while (auto job = shared->job.take()) {
        FinderReport report = search(*shared, job->first, job->second);
        // A closed report queue ends the thread. The frame's pixels are kept only after its report
        // is queued.
        if (!shared->reports.push(std::move(report))) return;
        keep_spent(*shared, std::move(job->first.pixels));
    }
}

}  // namespace

CodeFinder standard_code_finder() {
    return [](const qr::CameraFrame& frame, codes::GridHint hint) {
        return qr::find_codes(frame, static_cast<int>(hint.columns), static_cast<int>(hint.rows));
    };
}

std::unique_ptr<FinderThread> FinderThread::start(CodeFinder find) {
    auto shared = std::make_shared<Shared>(std::move(find));
    // The thread holds its own share of the state, so the state lives until the thread stops.
    spawn_named_thread("glint-finder", [shared] { run_finder(shared); });
    return std::unique_ptr<FinderThread>(new FinderThread(std::move(shared), false));
}

std::unique_ptr<FinderThread> FinderThread::inline_for_tests(CodeFinder find) {
    return std::unique_ptr<FinderThread>(new FinderThread(std::make_shared<Shared>(std::move(find)), true));
}

FinderThread::~FinderThread() {
    // Closing the slot ends the thread's loop once take gives nothing. Closing the reports makes
    // later pushes fail.
    shared_->job.close();
    shared_->reports.close();
}

bool FinderThread::offer(qr::CameraFrame frame, std::chrono::steady_clock::time_point taken) {
    if (inline_) {
        shared_->reports.push(search(*shared_, frame, taken));
        keep_spent(*shared_, std::move(frame.pixels));
        return true;
    }
    // put hands back the job it displaced, and that job's pixels go to take_spent. A false return
    // tells the caller a frame was skipped.
    auto skipped = shared_->job.put({std::move(frame), taken});
    if (skipped) keep_spent(*shared_, std::move(skipped->first.pixels));
    return !skipped;
}

std::vector<Bytes> FinderThread::take_spent() {
    std::vector<Bytes> spent;
    std::lock_guard lock(shared_->spent_mutex);
    spent.swap(shared_->spent);
    return spent;
}

std::vector<FinderReport> FinderThread::take_reports() { return shared_->reports.drain(); }

}  // namespace glint::media
