#include "glint/media/frame_source.hpp"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <system_error>

#include <fmt/format.h>

#include "glint/media/picture_files.hpp"

namespace glint::media {
namespace {

bool has_picture_extension(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    std::ranges::transform(extension, extension.begin(), [](unsigned char c) { return std::tolower(c); });
    return extension == ".png" || extension == ".jpg" || extension == ".jpeg";
}

// The first bytes of a file, to tell pictures from videos.
Bytes file_head(const std::filesystem::path& path) {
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

std::expected<void, std::string> FrameSource::expand_folder(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> pictures;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (it->is_regular_file(error) && has_picture_extension(it->path())) pictures.push_back(it->path());
    }
    if (error) return std::unexpected(fmt::format("{}: {}", folder.string(), error.message()));
    std::ranges::sort(pictures, {}, [](const std::filesystem::path& p) { return p.filename().string(); });
    for (auto it = pictures.rbegin(); it != pictures.rend(); ++it) pending_.push_front({*it, true});
    return {};
}

std::expected<std::optional<qr::CameraFrame>, std::string> FrameSource::next() {
    while (true) {
        if (video_) {
            auto frame = video_->next();
            if (!frame) return std::unexpected(frame.error());
            if (*frame) {
                (*frame)->recorded = true;
                return frame;
            }
            video_.reset();
        }
        if (pending_.empty()) return std::optional<qr::CameraFrame>{};
        const Pending input = pending_.front();
        pending_.pop_front();

        std::error_code error;
        if (std::filesystem::is_directory(input.path, error)) {
            if (auto expanded = expand_folder(input.path); !expanded) return std::unexpected(expanded.error());
            continue;
        }
        if (looks_like_picture(file_head(input.path)) || input.inside_folder) {
            auto picture = read_grey_picture(input.path);
            if (picture) {
                picture->still = true;
                picture->recorded = true;
                return std::optional<qr::CameraFrame>(std::move(*picture));
            }
            if (!input.inside_folder) return std::unexpected(picture.error());
            if (on_skip_) on_skip_(picture.error());
            continue;
        }
        auto video = VideoFrames::open(input.path);
        if (!video) return std::unexpected(video.error());
        video_.emplace(std::move(*video));
    }
}

}  // namespace glint::media
