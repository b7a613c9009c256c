// Video frames come out as grey images on the 0..255 scale whatever the
// decoder's pixel format: a mid-grey picture reads as mid-grey.
#include "glint/media/video_files.hpp"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <numeric>
#include <string>

#include <gtest/gtest.h>

namespace glint::media {
namespace {

TEST(VideoFrames, MidGreyReadsAsMidGreyInEveryPixelFormat) {
    // The test is skipped rather than failed where ffmpeg is not on PATH, because ffmpeg makes the
    // input files.
    if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg is not installed";
    const char* formats[] = {"gray",     "yuv420p",  "yuyv422",  "rgb24",    "bgr0",
                             "rgb565le", "rgb555le", "rgb444le", "gray16le", "yuv420p10le"};
    // The process id in the folder name keeps parallel runs from sharing files.
    const auto folder = std::filesystem::temp_directory_path() / ("glint-video-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    for (const char* format : formats) {
        const auto path = folder / (std::string(format) + ".nut");
        // Makes one 16 × 16 frame of 0x808080 from the lavfi colour source, stored as raw video in
        // the given pixel format inside a NUT file. The reader must therefore convert each format
        // itself.
        const std::string make =
            "ffmpeg -hide_banner -loglevel error -y -f lavfi -i color=c=0x808080:s=16x16:d=0.1 "
            "-frames:v 1 -pix_fmt " +
            std::string(format) + " -c:v rawvideo '" + path.string() + "'";
        ASSERT_EQ(std::system(make.c_str()), 0) << format;
        auto video = VideoFrames::open(path);
        ASSERT_TRUE(video.has_value()) << format << ": " << video.error().message();
        auto frame = video->next();
        // next() yields a result that may itself hold no frame, so both layers must hold a value.
        ASSERT_TRUE(frame.has_value() && frame->has_value()) << format;
        const auto& grey = **frame;
        ASSERT_EQ(grey.pixels.size(), 16u * 16u) << format;
        const double mean = std::accumulate(grey.pixels.begin(), grey.pixels.end(), 0.0) / grey.pixels.size();
        // A mean within 12 of 128 allows for conversion rounding in low-bit formats such as
        // rgb444le.
        EXPECT_NEAR(mean, 128, 12) << format;
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace glint::media
