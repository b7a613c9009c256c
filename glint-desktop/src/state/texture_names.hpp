#pragma once

#include <set>
#include <string>

namespace glint::desktop {

// The names of the images uploaded to the toolkit that are still wanted
// ("qr-grid", "ticket", "cam", "send-preview", "rev-img"). The drawing side
// adds a name when it uploads an image; the flows drop names as their pages
// are left, and the window frees every image whose name is gone.
class TextureNames {
public:
    void add(const std::string& name) { names_.insert(name); }
    void drop(const std::string& name) { names_.erase(name); }
    bool contains(const std::string& name) const { return names_.contains(name); }
    bool empty() const { return names_.empty(); }
    const std::set<std::string>& names() const { return names_; }

private:
    std::set<std::string> names_;
};

}  // namespace glint::desktop
