#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>

#include "state/job_runner.hpp"
#include "state/navigation.hpp"
#include "system/system_services.hpp"

namespace glint::desktop {

// Hands files, folders and web pages to the desktop's programs. When nothing
// here can open them (no launcher, no program for the type), the status line
// says so and what to do instead, rather than nothing happening.
class Opener {
public:
    Opener(SystemServices& services, JobRunner& jobs, Navigation& navigation)
        : services_(services), jobs_(jobs), navigation_(navigation) {}

    // The file in its default application, a folder in a file-manager window.
    void open(const std::filesystem::path& path);
    // A file-manager window with the item selected.
    void show_in_folder(const std::filesystem::path& path);
    // The same, unasked (a paper page just written): a failure says nothing,
    // since the status line already names the folder.
    void show_in_folder_quietly(const std::filesystem::path& path);
    void open_web_page(const std::string& address);

    // Whether a program started in the last few seconds has not answered
    // yet: the window keeps polling, so that a failure shows without input.
    // A program that stays (an editor opened in the foreground) is not
    // waited for beyond that.
    bool waiting() const;
    void on(Launched event);

private:
    // Tells the window, from the launcher's thread, how the launch went.
    LaunchDone report_to_window(std::string failure_text);

    SystemServices& services_;
    JobRunner& jobs_;
    Navigation& navigation_;
    std::size_t waiting_ = 0;
    std::chrono::steady_clock::time_point last_launch_{};
};

// The words for a file chooser that could not be shown.
inline constexpr const char* kNoFileChooserText =
    "No file chooser is available here: drop files on the window, or start glintpost with paths.";
inline constexpr const char* kNoFolderChooserText =
    "No folder chooser is available here, so nothing was saved. Use Show in folder and copy the files from there.";

}  // namespace glint::desktop
