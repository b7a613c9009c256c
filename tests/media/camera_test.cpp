// Camera input without a camera (this machine has none): the pixel layouts
// against recorded buffers, format negotiation and streaming against a fake
// V4L2 device, the GLINTPOST_CAMERA choice, the camera thread's channel of
// two, and the finder's slot that only ever holds the newest frame.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "glint/media/camera_feed.hpp"
#include "glint/media/camera_pixels.hpp"
#include "glint/media/camera_source.hpp"
#include "glint/media/finder_thread.hpp"
#include "glint/media/frame_memory.hpp"
#include "glint/media/v4l2_camera.hpp"
#include "support/jpeg_writer.hpp"

namespace glint::media {
namespace {

using namespace std::chrono_literals;

// --- Pixel layouts ----------------------------------------------------------------------

TEST(CameraPixels, RecordedBuffersBecomeGreyFrames) {
    // One recorded buffer with its format and size; stride 0 is used where rows sit end to end,
    // and an empty grey means the buffer must be refused.
    struct Case {
        const char* name;
        PixelFormat format;
        Bytes buffer;
        int width;
        int height;
        std::size_t stride;
        std::optional<Bytes> grey;
    };
    // Greys match the usual luma weights, and YUYV and NV12 luma is stretched from 16..235 to
    // 0..255. RGB red gives 0.299 × 255 ≈ 76, YUYV Y 81 gives (81 − 16) × 255 / 219 ≈ 76, and NV12
    // Y 126 gives ≈ 128. The padded rows have stride 4 for 3 bytes, so the 9s are skipped. NV12 at
    // 2×2 needs four luma bytes plus one chroma pair.
    const Case cases[] = {
        {"RGB red, white, black", PixelFormat::Rgb24, {255, 0, 0, 255, 255, 255, 0, 0, 0}, 3, 1, 0, Bytes{76, 255, 0}},
        {"BGR red", PixelFormat::Bgr24, {0, 0, 255}, 1, 1, 0, Bytes{76}},
        {"RGB rows with padding", PixelFormat::Rgb24, {255, 255, 255, 9, 0, 0, 0, 9}, 1, 2, 4, Bytes{255, 0}},
        {"RGB too short", PixelFormat::Rgb24, {255, 255}, 1, 1, 0, std::nullopt},
        {"YUYV studio white and black", PixelFormat::Yuyv, {235, 128, 16, 128}, 2, 1, 0, Bytes{255, 0}},
        {"YUYV red", PixelFormat::Yuyv, {81, 90, 81, 240}, 2, 1, 0, Bytes{76, 76}},
        {"YUYV odd width", PixelFormat::Yuyv, {235, 128, 235}, 1, 1, 0, std::nullopt},
        {"YUYV too short", PixelFormat::Yuyv, {235, 128, 235, 128}, 2, 2, 0, std::nullopt},
        {"NV12 mid grey", PixelFormat::Nv12, {126, 126, 126, 126, 128, 128}, 2, 2, 0, Bytes{128, 128, 128, 128}},
        {"NV12 without its chroma", PixelFormat::Nv12, {126, 126, 126, 126}, 2, 2, 0, std::nullopt},
        {"no pixels", PixelFormat::Rgb24, {}, 0, 0, 0, std::nullopt},
        {"MJPEG that is not a JPEG", PixelFormat::Mjpeg, {1, 2, 3, 4}, 2, 2, 0, std::nullopt},
    };
    // Success must match the expectation exactly; a refused buffer leaves nothing else to compare.
    for (const Case& c : cases) {
        auto frame = luma_from_buffer(c.format, c.buffer, c.width, c.height, c.stride);
        ASSERT_EQ(frame.has_value(), c.grey.has_value()) << c.name;
        if (!frame) continue;
        EXPECT_EQ(frame->width, c.width) << c.name;
        EXPECT_EQ(frame->height, c.height) << c.name;
        EXPECT_EQ(frame->pixels, *c.grey) << c.name;
    }
}

TEST(CameraPixels, MjpegFramesDecodeToTheirLumaAndMustMatchTheNegotiatedSize) {
    // A 16×8 frame, black in its left half and white in its right half, compressed at quality 95.
    qr::CameraFrame image{16, 8, Bytes(128, 0)};
    for (int y = 0; y < 8; ++y) {
        for (int x = 8; x < 16; ++x) image.pixels[static_cast<std::size_t>(y) * 16 + x] = 255;
    }
    const Bytes jpeg = testing::grey_jpeg(image, 95);
    auto frame = luma_from_buffer(PixelFormat::Mjpeg, jpeg, 16, 8);
    ASSERT_TRUE(frame.has_value());
    // Lossy coding shifts the values, so the checks sample well inside each half and allow margins
    // instead of exact 0 and 255.
    EXPECT_LT(frame->at(2, 4), 30);
    EXPECT_GT(frame->at(13, 4), 225);
    // The JPEG's own 16×8 size does not match a negotiated 32×8, so it is refused; the same JPEG
    // cut to its first third is refused too.
    EXPECT_FALSE(luma_from_buffer(PixelFormat::Mjpeg, jpeg, 32, 8).has_value());
    Bytes cut(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(jpeg.size() / 3));
    EXPECT_FALSE(luma_from_buffer(PixelFormat::Mjpeg, cut, 16, 8).has_value());
}

// --- Negotiation ------------------------------------------------------------------------

TEST(V4l2Negotiation, ChoosesFullHdMjpegAt30ElseTheClosestSizeAtItsHighestRate) {
    using F = PixelFormat;
    struct Case {
        const char* name;
        std::vector<FormatOffer> offers;
        std::optional<FormatOffer> chosen;
    };
    // Full HD at 30 is the target: MJPEG full HD is asked at 30 even when offered at 60. Without
    // full HD the nearest size wins, then its fastest rate, so 1280×720 at 60 is chosen. Size
    // outranks format, so YUYV full HD at 5 beats MJPEG 640×480. At equal size and rate the format
    // order decides, and 2560×1440 counts as nearer than 3840×2160.
    const Case cases[] = {
        {"full HD MJPEG offered at 60: asked at 30",
         {{F::Yuyv, 1920, 1080, 5}, {F::Mjpeg, 1920, 1080, 60}, {F::Mjpeg, 1280, 720, 60}},
         FormatOffer{F::Mjpeg, 1920, 1080, 30}},
        {"no full HD: the closest size, its highest rate",
         {{F::Yuyv, 640, 480, 30}, {F::Mjpeg, 1280, 720, 30}, {F::Yuyv, 1280, 720, 10}, {F::Mjpeg, 1280, 720, 60}},
         FormatOffer{F::Mjpeg, 1280, 720, 60}},
        {"full HD only as YUYV",
         {{F::Yuyv, 1920, 1080, 5}, {F::Mjpeg, 640, 480, 30}},
         FormatOffer{F::Yuyv, 1920, 1080, 5}},
        {"same size and rate: MJPEG before YUYV, NV12, RGB, BGR",
         {{F::Bgr24, 800, 600, 20}, {F::Nv12, 800, 600, 20}, {F::Yuyv, 800, 600, 20}},
         FormatOffer{F::Yuyv, 800, 600, 20}},
        {"a larger camera: 4K is farther than 1440p",
         {{F::Mjpeg, 3840, 2160, 30}, {F::Mjpeg, 2560, 1440, 30}},
         FormatOffer{F::Mjpeg, 2560, 1440, 30}},
        {"nothing offered", {}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(choose_format(c.offers), c.chosen) << c.name;
}

// A device that plays recorded buffers.
struct FakeDeviceLog {
    std::optional<FormatOffer> asked;
    bool streaming = false;
    int given_back = 0;
    bool destroyed = false;
};

// set_format records the request and fails while busy. next_buffer plays the queue in order: an
// error entry becomes an error, an empty optional becomes "no frame", and an empty queue gives the
// error of an unplugged device.
class FakeDevice : public V4l2Device {
public:
    FakeDevice(std::vector<FormatOffer> offers, std::deque<Result<std::optional<Bytes>>> buffers,
               std::shared_ptr<FakeDeviceLog> log)
        : offers_(std::move(offers)), buffers_(std::move(buffers)), log_(std::move(log)) {}
    ~FakeDevice() override { log_->destroyed = true; }
    std::vector<FormatOffer> offers() override { return offers_; }
    Result<FormatOffer> set_format(const FormatOffer& wanted) override {
        log_->asked = wanted;
        if (busy) return fail(CoreError::media("/dev/video0: Device or resource busy", ErrorCategory::FileSystem));
        return wanted;
    }
    Result<void> start_streaming() override {
        log_->streaming = true;
        return {};
    }
    Result<std::optional<CaptureBuffer>> next_buffer() override {
        if (buffers_.empty()) return fail(CoreError::media("/dev/video0: No such device", ErrorCategory::FileSystem));
        auto next = std::move(buffers_.front());
        buffers_.pop_front();
        if (!next) return fail(next.error());
        if (!*next) return std::optional<CaptureBuffer>{};
        // The bytes are kept in current_ so the CaptureBuffer made from them stays valid until the
        // next call.
        current_ = std::move(**next);
        return CaptureBuffer{current_, 0};
    }
    // Counts returns so the test can check that each filled buffer is handed back.
    void give_back() override { ++log_->given_back; }
    bool busy = false;

private:
    std::vector<FormatOffer> offers_;
    std::deque<Result<std::optional<Bytes>>> buffers_;
    Bytes current_;
    std::shared_ptr<FakeDeviceLog> log_;
};

TEST(V4l2Camera, StreamsTheNegotiatedFormatUntilTheDeviceGoes) {
    auto log = std::make_shared<FakeDeviceLog>();
    std::deque<Result<std::optional<Bytes>>> buffers;
    buffers.push_back(Bytes{235, 128, 16, 128});  // a YUYV frame
    buffers.push_back(std::optional<Bytes>{});  // no frame this time
    buffers.push_back(Bytes{235, 128});  // short: dropped
    // YUYV 2×1 at 30 and RGB 2×1 at 10 have the same size, so the faster YUYV offer is chosen.
    auto camera = V4l2Camera::open(std::make_unique<FakeDevice>(
        std::vector<FormatOffer>{{PixelFormat::Yuyv, 2, 1, 30}, {PixelFormat::Rgb24, 2, 1, 10}}, std::move(buffers),
        log));
    ASSERT_TRUE(camera.has_value()) << camera.error().message();
    EXPECT_EQ(log->asked, (FormatOffer{PixelFormat::Yuyv, 2, 1, 30}));
    EXPECT_TRUE(log->streaming);

    auto first = (*camera)->next_frame();
    ASSERT_TRUE(first && *first);
    // YUYV Y values 235 and 16 stretch to 255 and 0.
    EXPECT_EQ((*first)->pixels, (Bytes{255, 0}));
    auto none = (*camera)->next_frame();
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->has_value());
    // Two bytes cannot hold a 2×1 YUYV frame, so the buffer is dropped as an empty result, not an
    // error.
    auto dropped = (*camera)->next_frame();
    ASSERT_TRUE(dropped);
    EXPECT_FALSE(dropped->has_value());
    EXPECT_EQ(log->given_back, 2);  // every filled buffer goes back, decoded or not
    // The queue is now empty, so the device's error passes through unchanged.
    auto gone = (*camera)->next_frame();
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().message(), "/dev/video0: No such device");
    // Resetting the camera destroys the device it owns.
    camera->reset();
    EXPECT_TRUE(log->destroyed);
}

TEST(V4l2Camera, ABusyCameraOrOneWithoutReadableFormatsIsAnError) {
    auto log = std::make_shared<FakeDeviceLog>();
    auto busy = std::make_unique<FakeDevice>(std::vector<FormatOffer>{{PixelFormat::Mjpeg, 1920, 1080, 30}},
                                             std::deque<Result<std::optional<Bytes>>>{}, log);
    // Makes set_format fail, so the error comes from negotiation, before any streaming.
    busy->busy = true;
    auto opened = V4l2Camera::open(std::move(busy));
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().message(), "/dev/video0: Device or resource busy");
    // With no offers there is nothing to choose, and open fails with its own message.
    auto none = V4l2Camera::open(
        std::make_unique<FakeDevice>(std::vector<FormatOffer>{}, std::deque<Result<std::optional<Bytes>>>{}, log));
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().message(), "the camera offers no format this program reads");
}

TEST(V4l2Camera, AMissingDeviceIsAnErrorNotACrash) {
    // Opens a real path that does not exist; the failure must name the path in its message.
    auto opened = open_v4l2_camera("/dev/glint-no-such-camera");
    ASSERT_FALSE(opened);
    EXPECT_NE(opened.error().message().find("/dev/glint-no-such-camera"), std::string::npos);
}

// --- The choice -------------------------------------------------------------------------

TEST(CameraChoice, TheVariableNamesACameraAScreenRegionOrAFile) {
    using K = CameraChoice::Kind;
    struct Case {
        const char* value;
        std::optional<CameraChoice> choice;
    };
    // Unset and empty both fall back to /dev/video0. A screen region needs exactly four
    // non-negative integers with a non-zero width, and a width of 99999 is refused. "file:" needs
    // a path after it.
    const Case cases[] = {
        {nullptr, CameraChoice{K::Device, "/dev/video0", {}}},
        {"", CameraChoice{K::Device, "/dev/video0", {}}},
        {"/dev/video2", CameraChoice{K::Device, "/dev/video2", {}}},
        {"screen:10,20,640,480", CameraChoice{K::Screen, {}, {10, 20, 640, 480}}},
        {"file:/tmp/codes.mp4", CameraChoice{K::File, "/tmp/codes.mp4", {}}},
        {"screen:10,20,640", std::nullopt},
        {"screen:10,20,640,480,5", std::nullopt},
        {"screen:-1,0,10,10", std::nullopt},
        {"screen:0,0,0,10", std::nullopt},
        {"screen:0,0,99999,10", std::nullopt},
        {"screen:a,b,c,d", std::nullopt},
        {"file:", std::nullopt},
    };
    for (const Case& c : cases) {
        auto choice = parse_camera_choice(c.value);
        // A null value is printed as "(unset)" because streaming a null char pointer is undefined
        // behaviour.
        ASSERT_EQ(choice.has_value(), c.choice.has_value()) << (c.value ? c.value : "(unset)");
        if (choice) {
            EXPECT_EQ(*choice, *c.choice) << c.value;
        }
    }
}

// --- The camera thread ------------------------------------------------------------------

struct SourceLog {
    // Atomic because the camera thread counts and destroys while the test thread reads.
    std::atomic<int> frames{0};
    std::atomic<bool> destroyed{false};
};

class CountingSource : public CameraSource {
public:
    explicit CountingSource(std::shared_ptr<SourceLog> log) : log_(std::move(log)) {}
    ~CountingSource() override { log_->destroyed = true; }
    // Each frame is 1×1 and its one pixel is its sequence number (0, 1, 2 and so on), so the test
    // can tell which frame it got.
    Result<std::optional<qr::CameraFrame>> next_frame() override {
        const int n = log_->frames++;
        return std::optional<qr::CameraFrame>(qr::CameraFrame{1, 1, Bytes{static_cast<std::uint8_t>(n)}});
    }

private:
    std::shared_ptr<SourceLog> log_;
};

// Polls up to 500 times, 10 ms apart (about five seconds), then checks once more so a late success
// still counts.
template <typename Predicate>
bool eventually(Predicate done) {
    for (int i = 0; i < 500; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(10ms);
    }
    return done();
}

TEST(CameraFeed, TheCameraWaitsWhenTwoFramesAreQueuedAndTheWindowKeepsTheNewest) {
    auto log = std::make_shared<SourceLog>();
    std::vector<std::string> reported;
    auto feed = start_camera([log] { return std::unique_ptr<CameraSource>(std::make_unique<CountingSource>(log)); },
                             [&](const std::string& line) { reported.push_back(line); });
    ASSERT_TRUE(feed);
    // Frames 0 and 1 fill the channel and frame 2 is read and held; the pause then shows that no
    // fourth frame is read while that send waits.
    ASSERT_TRUE(eventually([&] { return log->frames >= 3; }));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(log->frames, 3);  // two queued, the third waits to be sent
    auto newest = feed->take_newest();
    ASSERT_TRUE(newest.has_value());
    EXPECT_EQ(newest->frame.pixels, Bytes{1});  // the older of the two is dropped
    EXPECT_EQ(newest->preview, Bytes{1});
    // Taking the newest made room, so the thread sends frame 2 and goes on reading, to frame 4 at
    // least.
    ASSERT_TRUE(eventually([&] { return log->frames >= 5; }));

    // Buffers handed back are filled again with the next frames, whole.
    feed->give_back(std::move(newest->frame.pixels));
    feed->give_back(std::move(newest->preview));
    // An oversized 64-byte spare checks that a reused buffer is cut to the 1-byte frame and
    // preview rather than kept at its own size.
    feed->give_back(Bytes(64, 0xEE));
    for (int round = 0; round < 4; ++round) {
        std::optional<CameraShot> shot;
        ASSERT_TRUE(eventually([&] { return (shot = feed->take_newest()).has_value(); }));
        // Whichever frame arrives, its grey and its preview must both be that single sequence
        // byte.
        const std::uint8_t g = shot->frame.pixels.at(0);
        EXPECT_EQ(shot->frame.pixels, Bytes{g});
        EXPECT_EQ(shot->preview, Bytes{g});
        feed->give_back(std::move(shot->frame.pixels));
        feed->give_back(std::move(shot->preview));
    }

    // Dropping the feed while the thread waits to send ends it quietly and
    // releases the source.
    feed.reset();
    EXPECT_TRUE(eventually([&] { return log->destroyed.load(); }));
    // A stop that the owner asks for is not reported as a failure.
    EXPECT_TRUE(reported.empty());
}

TEST(CameraFeed, ASourceThatCannotOpenOrFailsIsReportedAndEndsTheThread) {
    std::vector<std::string> reported;
    std::mutex mutex;
    // The report runs on the camera thread, so the vector is guarded by the mutex while the test
    // reads it.
    auto report = [&](const std::string& line) {
        std::lock_guard lock(mutex);
        reported.push_back(line);
    };
    // The factory fails at once, so no source is ever made and the thread ends after reporting.
    auto feed = start_camera(
        []() -> Result<std::unique_ptr<CameraSource>> {
            return fail(CoreError::media("/dev/video0: No such file or directory", ErrorCategory::FileSystem));
        },
        report);
    ASSERT_TRUE(feed);
    ASSERT_TRUE(eventually([&] { return feed->failure().has_value(); }));
    EXPECT_EQ(feed->failure()->message(), "/dev/video0: No such file or directory");
    std::lock_guard lock(mutex);
    ASSERT_EQ(reported.size(), 1u);
    // The reported line carries a "camera: " prefix ahead of the error message.
    EXPECT_EQ(reported[0], "camera: /dev/video0: No such file or directory");
}

// --- The finder's slot --------------------------------------------------------------------

TEST(FinderThread, AFrameNeverWaitsBehindAnOlderOne) {
    std::mutex mutex;
    std::condition_variable changed;
    bool searching = false;
    bool release = false;
    std::vector<int> searched;
    // The search records each frame's pixel, signals that it has started, then blocks until
    // release is set; this keeps frame 1 busy while later frames are offered.
    auto finder = FinderThread::start([&](const qr::CameraFrame& frame, codes::GridHint) {
        std::unique_lock lock(mutex);
        searched.push_back(frame.pixels[0]);
        searching = true;
        changed.notify_all();
        changed.wait(lock, [&] { return release; });
        return std::vector<Bytes>{};
    });
    ASSERT_TRUE(finder);
    const auto now = std::chrono::steady_clock::now();
    EXPECT_TRUE(finder->offer(qr::CameraFrame{1, 1, Bytes{1}}, now));
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return searching; });
    }
    EXPECT_TRUE(finder->offer(qr::CameraFrame{1, 1, Bytes{2}}, now));  // waits in the slot
    EXPECT_FALSE(finder->offer(qr::CameraFrame{1, 1, Bytes{3}}, now));  // takes frame 2's place
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    changed.notify_all();
    std::vector<FinderReport> reports;
    // take_reports is drained on each poll and its reports gathered, so none collected between
    // polls are lost before two have arrived.
    ASSERT_TRUE(eventually([&] {
        for (auto& report : finder->take_reports()) reports.push_back(std::move(report));
        return reports.size() >= 2;
    }));
    std::lock_guard lock(mutex);
    // Frame 2 was never searched: frame 3 took its place while frame 1 was still being searched.
    EXPECT_EQ(searched, (std::vector<int>{1, 3}));

    // Every frame's pixels come back for the camera, the skipped one's too.
    std::vector<int> spent;
    for (const Bytes& pixels : finder->take_spent()) spent.push_back(pixels.at(0));
    // Sorted because the skipped buffer and the searched ones may come back in any order.
    std::sort(spent.begin(), spent.end());
    EXPECT_EQ(spent, (std::vector<int>{1, 2, 3}));
    // take_spent hands buffers over once, so a second call finds nothing.
    EXPECT_TRUE(finder->take_spent().empty());
}

TEST(FinderThread, KeepsOnlyAFewSpentBuffersWhenNobodyTakesThem) {
    auto finder =
        FinderThread::inline_for_tests([](const qr::CameraFrame&, codes::GridHint) { return std::vector<Bytes>{}; });
    // Offers three times as many frames as the cap, and nobody takes the spent buffers in between.
    for (int i = 0; i < 3 * static_cast<int>(kSpareFrameBuffers); ++i) {
        finder->offer(qr::CameraFrame{1, 1, Bytes{static_cast<std::uint8_t>(i)}}, std::chrono::steady_clock::now());
    }
    // The spent list stops at kSpareFrameBuffers; buffers past that are not kept.
    EXPECT_EQ(finder->take_spent().size(), kSpareFrameBuffers);
}

// --- Buffers going round ----------------------------------------------------------------

TEST(SpareBuffers, TakesTheSmallestSpareThatFitsAndKeepsTheLargestFew) {
    // Keeps at most three buffers.
    SpareBuffers spares(3);
    Bytes grey(2000, 1), preview(8000, 2);
    const std::uint8_t* grey_memory = grey.data();
    const std::uint8_t* preview_memory = preview.data();
    spares.give_back(std::move(preview));
    spares.give_back(std::move(grey));
    spares.give_back(Bytes{});  // nothing to keep

    const Bytes smaller = spares.take(1500);  // the grey buffer, shrunk to size
    // The same memory as grey shows that the buffer was reused, not copied.
    EXPECT_EQ(smaller.data(), grey_memory);
    EXPECT_EQ(smaller.size(), 1500u);
    // Only the 8000-byte preview buffer is large enough for 8000.
    const Bytes larger = spares.take(8000);
    EXPECT_EQ(larger.data(), preview_memory);
    EXPECT_EQ(spares.kept(), 0u);
    EXPECT_EQ(spares.take(100).size(), 100u);  // none left: a new one

    // Five buffers come back against a cap of three, and the largest three (50, 40 and 30) stay.
    for (std::size_t size : {10u, 50u, 20u, 40u, 30u}) spares.give_back(Bytes(size));
    EXPECT_EQ(spares.kept(), 3u);
    EXPECT_GE(spares.take(1).capacity(), 30u);  // 10 and 20 were freed
}

}  // namespace
}  // namespace glint::media
