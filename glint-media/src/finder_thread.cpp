#include "glint/media/finder_thread.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#include "glint/media/frame_memory.hpp"
#include "glint/qr/find_codes.hpp"

namespace glint::media {

struct FinderThread::Shared {
    explicit Shared(CodeFinder find) : find(std::move(find)), loop(0) {}

    // Only the searching side touches these.
    CodeFinder find;
    ReceiveLoop loop;
    bool delivered = false;

    std::mutex mutex;
    std::condition_variable job_ready;
    std::optional<std::pair<qr::CameraFrame, std::chrono::steady_clock::time_point>> job;
    bool closed = false;
    std::deque<FinderReport> reports;
    std::vector<Bytes> spent;  // pixels of frames searched or skipped, for take_spent
};

namespace {

// Keeps a frame's pixels for take_spent; returns what did not fit, to be
// freed by the caller outside the lock.
Bytes keep_spent(FinderThread::Shared& shared, Bytes pixels) {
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
    const codes::GridHint hint = shared.loop.next_grid_hint();
    const std::vector<Bytes> codes = shared.find(frame, hint);
    report.codes = codes.size();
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
    while (true) {
        std::pair<qr::CameraFrame, std::chrono::steady_clock::time_point> job;
        {
            std::unique_lock lock(shared->mutex);
            shared->job_ready.wait(lock, [&] { return shared->closed || shared->job.has_value(); });
            if (shared->closed) return;
            job = std::move(*shared->job);
            shared->job.reset();
        }
        FinderReport report = search(*shared, job.first, job.second);
        Bytes unkept;
        std::lock_guard lock(shared->mutex);
        if (shared->closed) return;
        shared->reports.push_back(std::move(report));
        unkept = keep_spent(*shared, std::move(job.first.pixels));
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
    try {
        std::thread([shared] {
            pthread_setname_np(pthread_self(), "glint-finder");
            run_finder(shared);
        }).detach();
    } catch (const std::system_error&) {
        return nullptr;
    }
    return std::unique_ptr<FinderThread>(new FinderThread(std::move(shared), false));
}

std::unique_ptr<FinderThread> FinderThread::inline_for_tests(CodeFinder find) {
    return std::unique_ptr<FinderThread>(new FinderThread(std::make_shared<Shared>(std::move(find)), true));
}

FinderThread::~FinderThread() {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->closed = true;
        shared_->job.reset();
    }
    shared_->job_ready.notify_all();
}

bool FinderThread::offer(qr::CameraFrame frame, std::chrono::steady_clock::time_point taken) {
    if (inline_) {
        FinderReport report = search(*shared_, frame, taken);
        Bytes unkept;
        std::lock_guard lock(shared_->mutex);
        shared_->reports.push_back(std::move(report));
        unkept = keep_spent(*shared_, std::move(frame.pixels));
        return true;
    }
    bool skipped_older = false;
    Bytes unkept;
    {
        std::lock_guard lock(shared_->mutex);
        skipped_older = shared_->job.has_value();
        if (skipped_older) unkept = keep_spent(*shared_, std::move(shared_->job->first.pixels));
        shared_->job.emplace(std::move(frame), taken);
    }
    shared_->job_ready.notify_one();
    return !skipped_older;
}

std::vector<Bytes> FinderThread::take_spent() {
    std::vector<Bytes> spent;
    std::lock_guard lock(shared_->mutex);
    spent.swap(shared_->spent);
    return spent;
}

std::vector<FinderReport> FinderThread::take_reports() {
    std::deque<FinderReport> taken;
    {
        std::lock_guard lock(shared_->mutex);
        taken.swap(shared_->reports);
    }
    return std::vector<FinderReport>(std::make_move_iterator(taken.begin()), std::make_move_iterator(taken.end()));
}

}  // namespace glint::media
