// Camera shots of our own sender's frames, searched with the receiver's
// grid hint and fed to the receiver in frame order, rebuild the payload.
#include <random>

#include <gtest/gtest.h>

#include "glint/codes/frame_image.hpp"
#include "glint/codes/light_receiver.hpp"
#include "glint/codes/light_sender.hpp"
#include "glint/qr/find_codes.hpp"
#include "support/camera_images.hpp"

namespace glint::codes {
namespace {

// Renders one sender frame at one pixel per module and converts it to grey, the form photograph
// takes. value() throws if frame_codes fails for this index.
qr::GreyImage grey_frame(const LightSender& sender, std::uint64_t index) {
    const FrameCodes codes = sender.frame_codes(index).value();
    return testing::grey_of(render_frame_image(codes.codes, codes.columns, codes.rows, 1));
}

TEST(SenderFrames, CameraShotsOfEveryGridRebuildThePayload) {
    struct Case {
        const char* name;
        LightParams params;
        double scale;
        testing::Shot shot;
    };
    // Builds a Shot from the fields that differ per case. Size, scale and seed are filled in per
    // frame below.
    auto shot = [](double angle, int black, int white, double noise, bool blur) {
        testing::Shot s;
        s.angle_degrees = angle;
        s.black = black;
        s.white = white;
        s.noise = noise;
        s.blur = blur;
        return s;
    };
    // Each grid shape gets its own camera. The dark and low-contrast cases narrow the
    // black-to-white range that the finder must separate.
    const Case cases[] = {
        {"1x1", {10, 6, 1, 1, qr::kEccL}, 4.0, shot(2, 20, 230, 3, true)},
        {"2x1 dark", {10, 8, 2, 1, qr::kEccL}, 3.4, shot(-1, 5, 90, 2, false)},
        {"2x2", {10, 8, 2, 2, qr::kEccL}, 3.2, shot(1, 30, 220, 3, false)},
        {"3x2 low contrast", {10, 8, 3, 2, qr::kEccL}, 3.4, shot(0.5, 80, 170, 2, false)},
        {"4x3", {10, 10, 4, 3, qr::kEccL}, 3.0, shot(0.7, 25, 225, 3, false)},
    };
    for (const Case& c : cases) {
        Bytes payload(3000);
        std::mt19937 random(7);
        for (auto& b : payload) b = static_cast<std::uint8_t>(random());
        const LightSender sender = LightSender::create(payload, c.params, kScreenHeaderInterval).value();

        LightReceiver receiver;
        // tools.now is pinned to one time point, so the search sees no time pass between calls.
        qr::FinderTools tools = qr::platform_finder_tools();
        tools.now = [] { return std::chrono::steady_clock::time_point{}; };
        std::shared_ptr<const Bytes> received;
        // The first pass and some repair frames; every fourth frame is lost.
        const std::uint64_t frames = sender.first_pass_frames() * 2 + 2;
        for (std::uint64_t f = 0; f < frames && !received; ++f) {
            // Skipping frames 3, 7, 11 and so on makes the receiver depend on repair packets
            // beyond the first pass.
            if (f % 4 == 3) continue;
            const qr::GreyImage frame = grey_frame(sender, f);
            testing::Shot s = c.shot;
            s.scale = c.scale;
            // The camera image is 6% larger than the scaled frame, plus 16 pixels, leaving a
            // margin of surround around the slightly rotated screen.
            s.width = static_cast<int>(frame.width * c.scale * 1.06) + 16;
            s.height = static_cast<int>(frame.height * c.scale * 1.06) + 16;
            // A seed per frame gives each shot different noise while keeping the run reproducible.
            s.seed = static_cast<std::uint32_t>(f + 1);
            const qr::GreyImage photo = testing::photograph(frame, s);
            // The hint is read again before each search, so find_codes gets the columns and rows
            // the receiver has learned up to this frame.
            const GridHint hint = receiver.grid_hint();
            for (const Bytes& code :
                 qr::find_codes(photo.width, photo.height, photo.width, photo.pixels, static_cast<int>(hint.columns),
                                static_cast<int>(hint.rows), tools)) {
                PushOutcome outcome = receiver.push(code);
                if (outcome.kind == PushOutcome::Kind::Complete) {
                    received = outcome.payload;
                    break;
                }
            }
        }
        // On failure, the message shows how many pieces were seen against the source packet count.
        ASSERT_TRUE(received) << c.name << ": " << receiver.seen_count() << " pieces of "
                              << sender.source_packet_count();
        EXPECT_EQ(*received, payload) << c.name;
        EXPECT_EQ(receiver.counters().damaged, 0u) << c.name;
    }
}

}  // namespace
}  // namespace glint::codes
