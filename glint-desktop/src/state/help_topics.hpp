#pragma once

#include <optional>
#include <string>
#include <vector>

namespace glint::desktop {

// The help topic to open, and every topic opened so far.
class HelpTopics {
public:
    // No topic opens the page at its top.
    void open(std::optional<std::string> topic);
    const std::optional<std::string>& topic() const { return topic_; }
    const std::vector<std::string>& opened() const { return opened_; }

private:
    std::optional<std::string> topic_;
    std::vector<std::string> opened_;
};

}  // namespace glint::desktop
