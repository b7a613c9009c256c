#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "glint/base/bytes.hpp"
#include "glint/codes/light_receiver.hpp"
#include "glint/media/receive_loop.hpp"
#include "glint/qr/camera_frame.hpp"

namespace glint::media {

// Searches one grey image for codes, expecting a layout of codes.
using CodeFinder = std::function<std::vector<Bytes>(const qr::CameraFrame&, codes::GridHint)>;

// The searcher the program uses (the code finder of the core).
CodeFinder standard_code_finder();

// The light receiver's figures after a frame, for the window to copy.
struct ReceiverFigures {
    std::uint64_t accepted = 0;
    std::uint64_t distinct = 0;
    std::uint64_t damaged = 0;
    std::uint64_t rejected = 0;  // refused by the receiver (foreign codes are counted apart)
    std::uint64_t bytes = 0;
    std::uint64_t k = 0;  // source symbols of the header; 0 without one
    double progress = 0.0;
    bool header_known = false;
};

// What the finder made of one frame.
struct FinderReport {
    std::size_t codes = 0;  // codes read in the frame
    std::vector<CodeNote> notes;  // what each was, in order
    ReceiverFigures figures;
    std::optional<Bytes> payload;  // the complete payload, once
    std::chrono::steady_clock::time_point taken;  // when the frame was taken
    std::chrono::steady_clock::time_point searched;  // when its search began
};

// The code-finder thread of a receive: it takes one frame at a time from a
// job slot of one that always holds the newest frame offered (a frame still
// waiting when a newer one comes is dropped, so no frame waits behind an
// older one), searches it, sorts the codes and pushes the light packets into
// the light receiver, which it owns, so that neither the search nor the
// block solve runs on the window thread. The window takes the reports.
class FinderThread {
public:
    static std::unique_ptr<FinderThread> start(CodeFinder find);
    // Every offered frame handled at once on the caller's thread (for tests).
    static std::unique_ptr<FinderThread> inline_for_tests(CodeFinder find);
    // Closes the job slot: the thread ends after its current frame.
    ~FinderThread();
    FinderThread(const FinderThread&) = delete;
    FinderThread& operator=(const FinderThread&) = delete;

    // Hands a frame over without waiting; false when it took the place of an
    // older frame the finder had not started on (that one is skipped).
    bool offer(qr::CameraFrame frame, std::chrono::steady_clock::time_point taken);
    // The reports of the frames finished since the last call, in order.
    std::vector<FinderReport> take_reports();
    // The pixel buffers of frames searched or skipped since the last call,
    // for the camera to fill again; a few are kept, the rest freed.
    std::vector<Bytes> take_spent();

    struct Shared;

private:
    explicit FinderThread(std::shared_ptr<Shared> shared, bool inline_search)
        : shared_(std::move(shared)), inline_(inline_search) {}
    std::shared_ptr<Shared> shared_;
    bool inline_;
};

}  // namespace glint::media
