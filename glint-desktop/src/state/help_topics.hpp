#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace glint::desktop {

// One topic of the Help page. The body is plain text: lines separated by
// line breaks, list lines beginning with "- ".
struct HelpTopic {
    std::string_view id;
    std::string_view title;
    std::string_view body;
};

// Every topic, in the order the page shows them.
std::span<const HelpTopic> help_topics();

// Which topics are open on the Help page, and the one a "?" button asked to
// show. Lives as long as the window, so topics stay open between visits.
class HelpTopics {
public:
    // Opens `topic` and asks for it to be scrolled into view; no topic leaves
    // the page as it was. Ids that are not topics are ignored.
    void open(std::optional<std::string> topic);
    // A click on a topic's header: opens it when closed, closes it when open.
    void toggle(std::string_view id);
    bool is_open(std::string_view id) const;

    // The topic to scroll into view, until the page has done so.
    const std::optional<std::string>& topic() const { return topic_; }
    void scrolled_into_view() { topic_.reset(); }

    const std::vector<std::string>& opened() const { return opened_; }

private:
    std::optional<std::string> topic_;
    std::vector<std::string> opened_;
};

}  // namespace glint::desktop
