/*
 * Yields grey frames from a list of inputs, in order. A folder is replaced by its PNG and JPEG
 * files sorted by name. A file whose first bytes look like a picture gives one still frame, and
 * any other file is opened as a video whose frames are played through before the next input. next
 * loops until it has a frame, an error or no input left.
 */
#include "glint/media/frame_source.hpp"

#include <algorithm>
#include <fstream>
#include <system_error>

#include <fmt/format.h>

#include "glint/base/picture_name.hpp"
#include "glint/media/picture_files.hpp"

namespace glint::media {
namespace {

// Pictures in a folder are read as grey frames, which takes a PNG or a JPEG.
bool has_picture_extension(const std::filesystem::path& path) {
    const auto format = picture_format_of_name(path.filename().native());
    return format == PictureFormat::Png || format == PictureFormat::Jpeg;
}

// The first bytes of a file, to tell pictures from videos.
Bytes file_head(const std::filesystem::path& path) {
    // A short or unreadable file gives fewer bytes, down to none.
    Bytes head(16);
    std::ifstream file(path, std::ios::binary);
    file.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(std::max<std::streamsize>(file.gcount(), 0)));
    return head;
}

}  // namespace

FrameSource::FrameSource(std::vector<std::filesystem::path> inputs, SkipReport on_skip) : on_skip_(std::move(on_skip)) {
    for (auto& path : inputs) pending_.push_back({std::move(path), false});
}

Result<void> FrameSource::expand_folder(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> pictures;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        // Only regular files count, so subfolders are not walked.
        if (it->is_regular_file(error) && has_picture_extension(it->path())) pictures.push_back(it->path());
    }
    if (error)
        return fail(
            CoreError::media(fmt::format("{}: {}", folder.string(), error.message()), ErrorCategory::FileSystem));
    std::ranges::sort(pictures, {}, [](const std::filesystem::path& p) { return p.filename().string(); });
    // Pushed in reverse at the front so they come next, in name order: inputs [dir, b.mp4] with
    // dir holding 2.png and 1.png become [1.png, 2.png, b.mp4]. Names compare as text, so 10.png
    // comes before 2.png.
    for (auto it = pictures.rbegin(); it != pictures.rend(); ++it) pending_.push_front({*it, true});
    return {};
}

Result<std::optional<qr::CameraFrame>> FrameSource::next() {
    while (true) {
        if (video_) {
            auto frame = video_->next();
            if (!frame) return fail(frame.error());
            if (*frame) {
                (*frame)->recorded = true;
                return frame;
            }
            video_.reset();
        }
        if (pending_.empty()) return std::optional<qr::CameraFrame>{};
        // Copied before the pop, which would destroy the front element.
        const Pending input = pending_.front();
        pending_.pop_front();

        std::error_code error;
        if (std::filesystem::is_directory(input.path, error)) {
            if (auto expanded = expand_folder(input.path); !expanded) return fail(expanded.error());
            continue;
        }
        // Files in a folder were chosen by their extension, so they are read as pictures whatever
        // their first bytes. One that fails is reported and skipped, while a named file that fails
        // is an error.
        if (looks_like_picture(file_head(input.path)) || input.inside_folder) {
            auto picture = read_grey_picture(input.path);
            if (picture) {
                picture->still = true;
                picture->recorded = true;
                return std::optional<qr::CameraFrame>(std::move(*picture));
            }
            if (!input.inside_folder) return fail(picture.error());
            if (on_skip_) on_skip_(picture.error().message());
            continue;
        }
        auto video = VideoFrames::open(input.path);
        if (!video) return fail(video.error());
        video_.emplace(std::move(*video));
    }
}

}  // namespace glint::media
