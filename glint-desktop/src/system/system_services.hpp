#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "glint/app/environment.hpp"

namespace glint::desktop {

// Called once, on another thread, with whether a program took what was asked.
using LaunchDone = std::function<void(bool opened)>;

// Opens things with the desktop's own programs. Nothing is waited for; `done`
// (if set) is told later whether anything opened, so that the window can say
// so instead of leaving the user to wonder.
class Launcher {
public:
    virtual ~Launcher() = default;
    // A file-manager window with the item selected (its folder when that cannot be done).
    virtual void reveal_in_file_manager(const std::filesystem::path& path, LaunchDone done) = 0;
    // The file in its default application, a folder in a file-manager window.
    virtual void open_path(const std::filesystem::path& path, LaunchDone done) = 0;
    virtual void open_web_page(const std::string& address, LaunchDone done) = 0;
};

class Clipboard {
public:
    virtual ~Clipboard() = default;
    // The clipboard's text; nothing when it holds no text.
    virtual std::optional<std::string> get_text() = 0;
    virtual bool set_text(const std::string& text) = 0;
};

// What a file or folder dialog gave: the chosen paths (none when the user
// cancelled), or that no dialog could be shown here at all.
struct Picked {
    std::vector<std::filesystem::path> paths;
    bool no_dialog = false;
};

class FilePicker {
public:
    virtual ~FilePicker() = default;
    // The system's dialogs: several files, or one folder.
    virtual Picked pick_files() = 0;
    virtual Picked pick_folder() = 0;
};

// The services the application reaches the system through.
struct SystemServices {
    app::Environment environment;
    std::unique_ptr<Launcher> launcher;
    std::unique_ptr<Clipboard> clipboard;
    std::unique_ptr<FilePicker> file_picker;

    std::filesystem::path config_dir() const;
    std::filesystem::path downloads_dir() const;
    // Two upper-case letters from the locale, computed once.
    const std::optional<std::string>& region() const;

private:
    mutable std::optional<std::optional<std::string>> region_;
};

// The file URI of an absolute path, every byte outside the unreserved set and
// "/" percent-encoded.
std::string file_uri(const std::filesystem::path& absolute_path);

// Launcher and picker for a Linux desktop (freedesktop calls, xdg-open, the
// desktop portal, zenity or kdialog). The clipboard belongs to the window.
std::unique_ptr<Launcher> make_linux_launcher();
std::unique_ptr<FilePicker> make_linux_file_picker();

}  // namespace glint::desktop
