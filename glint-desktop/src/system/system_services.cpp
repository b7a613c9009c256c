/*
 * Gives SystemServices its folders and its once-computed locale region from the environment, and
 * percent-encodes paths as file URIs.
 */
#include "system/system_services.hpp"

#include "glint/app/folders.hpp"
#include "glint/app/region.hpp"

namespace glint::desktop {

std::filesystem::path SystemServices::config_dir() const { return app::config_dir(environment); }

std::filesystem::path SystemServices::downloads_dir() const { return app::downloads_dir(environment); }

const std::optional<std::string>& SystemServices::region() const {
    // The outer optional records that the region was looked up, so an absent region (inner
    // nullopt) is cached too.
    if (!region_) {
        region_ = app::locale_region(environment);
    }
    return *region_;
}

std::string file_uri(const std::filesystem::path& absolute_path) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (unsigned char c : absolute_path.native()) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    return uri;
}

}  // namespace glint::desktop
