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
    void reveal_in_file_manager(const std::filesystem::path& path, LaunchDone done) override {
        const auto item = absolute_path(path);
        if (item.empty() || item.native().front() != '/') return report(done, false);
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
        spawn_detached(std::move(call), [folder, done = std::move(done)](int status) mutable {
            if (status == 0) return report(done, true);
            spawn_detached({"xdg-open", folder.string()}, reported_to(std::move(done)));
        });
    }

    void open_path(const std::filesystem::path& path, LaunchDone done) override {
        const auto item = absolute_path(path);
        if (item.empty() || item.native().front() != '/') return report(done, false);
        spawn_detached({"xdg-open", item.string()}, reported_to(std::move(done)));
    }

    void open_web_page(const std::string& address, LaunchDone done) override {
        if (address.empty() || address.front() == '-') return report(done, false);
        spawn_detached({"xdg-open", address}, reported_to(std::move(done)));
    }

private:
    static void report(const LaunchDone& done, bool opened) {
        if (done) done(opened);
    }
    // xdg-open exits with 0 once a program took the item; anything else
    // (no xdg-open, no program for the type, a program that failed) means
    // the user saw nothing open.
    static std::function<void(int)> reported_to(LaunchDone done) {
        return [done = std::move(done)](int status) { report(done, status == 0); };
    }
};

}  // namespace

std::unique_ptr<Launcher> make_linux_launcher() { return std::make_unique<LinuxLauncher>(); }

}  // namespace glint::desktop
