#include "state/help_topics.hpp"

#include <algorithm>

namespace glint::desktop {

void HelpTopics::open(std::optional<std::string> topic) {
    if (topic && std::find(opened_.begin(), opened_.end(), *topic) == opened_.end()) opened_.push_back(*topic);
    topic_ = std::move(topic);
}

}  // namespace glint::desktop
