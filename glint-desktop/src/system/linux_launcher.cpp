#include <string>

#include "system/process.hpp"
#include "system/system_services.hpp"

namespace glint::desktop {

namespace {

// An absolute path can never be taken for an option by the program it is given to.
std::filesystem::path absolute_path(const std::filesystem::path& path) {
    std::error_code ec;
    auto result = std::filesystem::absolute(path, ec);
    return ec ? path : result.lexically_normal();
}

class LinuxLauncher final : public Launcher {
public:
    void reveal_in_file_manager(const std::filesystem::path& path) override {
        const auto item = absolute_path(path);
        if (item.empty() || item.native().front() != '/') return;
        // The freedesktop file-manager call selects the item; without a file
        // manager that answers it, the folder holding the item is opened instead.
        std::vector<std::string> call = {"dbus-send",
                                         "--session",
                                         "--print-reply",
                                         "--reply-timeout=5000",
                                         "--dest=org.freedesktop.FileManager1",
                                         "--type=method_call",
                                         "/org/freedesktop/FileManager1",
                                         "org.freedesktop.FileManager1.ShowItems",
                                         "array:string:" + file_uri(item),
                                         "string:"};
        const std::filesystem::path folder = item.parent_path();
        spawn_detached(std::move(call), [folder](int status) {
            if (status != 0) spawn_detached({"xdg-open", folder.string()});
        });
    }

    void open_path(const std::filesystem::path& path) override {
        const auto item = absolute_path(path);
        if (item.empty() || item.native().front() != '/') return;
        spawn_detached({"xdg-open", item.string()});
    }

    void open_web_page(const std::string& address) override {
        if (address.empty() || address.front() == '-') return;
        spawn_detached({"xdg-open", address});
    }
};

}  // namespace

std::unique_ptr<Launcher> make_linux_launcher() { return std::make_unique<LinuxLauncher>(); }

}  // namespace glint::desktop
