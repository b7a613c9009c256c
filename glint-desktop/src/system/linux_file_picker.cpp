#include <string>
#include <string_view>

#include "system/desktop_portal.hpp"
#include "system/process.hpp"
#include "system/system_services.hpp"

namespace glint::desktop {

namespace {

// Splits the output of a dialog program at `separator`, dropping the final
// line break and empty entries.
std::vector<std::filesystem::path> split_paths(std::string_view output, char separator) {
    if (!output.empty() && output.back() == '\n') output.remove_suffix(1);
    std::vector<std::filesystem::path> paths;
    while (!output.empty()) {
        const auto end = output.find(separator);
        const std::string_view item = output.substr(0, end);
        if (!item.empty() && item.front() == '/') paths.emplace_back(std::string(item));
        output.remove_prefix(end == std::string_view::npos ? output.size() : end + 1);
    }
    return paths;
}

enum class Dialog { Files, Folder };

// zenity or kdialog, whichever is installed. Nothing when neither is.
std::optional<std::vector<std::filesystem::path>> pick_with_dialog_program(Dialog dialog) {
    // A record separator: unlike a line break it does not occur in real file names.
    constexpr char separator = '\x1e';
    std::vector<std::string> argv;
    char split_at = '\n';
    if (program_on_path("zenity")) {
        argv = {"zenity", "--file-selection"};
        if (dialog == Dialog::Files) {
            argv.push_back("--multiple");
            argv.push_back(std::string("--separator=") + separator);
            split_at = separator;
        } else {
            argv.push_back("--directory");
        }
    } else if (program_on_path("kdialog")) {
        if (dialog == Dialog::Files) {
            argv = {"kdialog", "--getopenfilename", "--multiple", "--separate-output"};
        } else {
            argv = {"kdialog", "--getexistingdirectory"};
        }
    } else {
        return std::nullopt;
    }
    const auto result = run_and_capture(argv);
    if (!result) return std::nullopt;  // on PATH but it would not start
    if (result->exit_status != 0) return std::vector<std::filesystem::path>{};
    return split_paths(result->standard_output, split_at);
}

// The desktop portal first, then a dialog program; neither: no dialog here.
Picked pick(PortalDialog portal, Dialog program) {
    std::optional<std::vector<std::filesystem::path>> picked = portal_pick(portal);
    if (!picked) picked = pick_with_dialog_program(program);
    if (!picked) return Picked{{}, true};
    return Picked{std::move(*picked), false};
}

class LinuxFilePicker final : public FilePicker {
public:
    Picked pick_files() override { return pick(PortalDialog::Files, Dialog::Files); }

    Picked pick_folder() override {
        Picked picked = pick(PortalDialog::Folder, Dialog::Folder);
        if (picked.paths.size() > 1) picked.paths.resize(1);
        return picked;
    }
};

}  // namespace

std::unique_ptr<FilePicker> make_linux_file_picker() { return std::make_unique<LinuxFilePicker>(); }

}  // namespace glint::desktop
