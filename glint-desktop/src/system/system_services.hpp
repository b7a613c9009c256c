#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "glint/app/environment.hpp"

namespace glint::desktop {

// Opens things with the desktop's own programs. Nothing is waited for and
// every failure is ignored: the user just sees nothing happen.
class Launcher {
public:
    virtual ~Launcher() = default;
    // A file-manager window with the item selected (its folder when that cannot be done).
    virtual void reveal_in_file_manager(const std::filesystem::path& path) = 0;
    // The file in its default application, a folder in a file-manager window.
    virtual void open_path(const std::filesystem::path& path) = 0;
    virtual void open_web_page(const std::string& address) = 0;
};

class Clipboard {
public:
    virtual ~Clipboard() = default;
    // The clipboard's text; nothing when it holds no text.
    virtual std::optional<std::string> get_text() = 0;
    virtual bool set_text(const std::string& text) = 0;
};

class FilePicker {
public:
    virtual ~FilePicker() = default;
    // The system's dialogs; an empty list or nothing when cancelled.
    virtual std::vector<std::filesystem::path> pick_files() = 0;
    virtual std::optional<std::filesystem::path> pick_folder() = 0;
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
