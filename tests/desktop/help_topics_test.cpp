/*
 * Tests the fixed list of help topics and the HelpTopics state the Help page keeps. open adds a
 * topic once and sets topic() as the one to scroll to, toggle flips a topic without asking for a
 * scroll, and scrolled_into_view clears that request while the topic stays open. The last test
 * drives it through AppState, where open_help switches to HelpPage and go_back returns to the
 * screen it came from.
 */
#include "state/help_topics.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "state/app_state.hpp"
#include "test_support.hpp"

namespace glint::desktop {
namespace {

using testing::Harness;

TEST(HelpTopics, TopicsComeInTheirOrderWithBodiesOfLines) {
    std::vector<std::string> ids;
    for (const HelpTopic& topic : help_topics()) {
        ids.emplace_back(topic.id);
        EXPECT_FALSE(topic.title.empty());
        EXPECT_FALSE(topic.body.empty());
        // Each body is a run of lines with no trailing newline and no empty line between them.
        EXPECT_FALSE(topic.body.ends_with('\n')) << topic.id;
        EXPECT_EQ(topic.body.find("\n\n"), std::string_view::npos) << topic.id;
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"which", "speeds", "reading", "password", "paper", "photos", "recent",
                                             "privacy", "trouble"}));
}

TEST(HelpTopics, OpeningTwiceListsATopicOnceAndClosingWorksForAnyTopic) {
    HelpTopics help;
    help.open("password");
    help.open("password");
    EXPECT_EQ(help.opened(), std::vector<std::string>{"password"});
    EXPECT_EQ(help.topic(), "password");
    help.toggle("password");  // opened by a "?" button, closed like any other
    EXPECT_FALSE(help.is_open("password"));
    EXPECT_FALSE(help.topic().has_value());
    help.toggle("privacy");
    help.toggle("which");
    EXPECT_EQ(help.opened(), (std::vector<std::string>{"privacy", "which"}));
    EXPECT_FALSE(help.topic().has_value());  // a click does not scroll
}

TEST(HelpTopics, TheRequestedTopicIsScrolledToOnceAndUnknownIdsAreIgnored) {
    HelpTopics help;
    help.open("speeds");
    help.scrolled_into_view();
    EXPECT_FALSE(help.topic().has_value());
    EXPECT_TRUE(help.is_open("speeds"));
    help.open(std::nullopt);  // the Help tab: the page as it was left
    EXPECT_TRUE(help.is_open("speeds"));
    // An id outside the list is opened neither by open nor by toggle, so opened() still holds only
    // "speeds".
    help.open("camera");
    help.toggle("camera");
    EXPECT_EQ(help.opened(), std::vector<std::string>{"speeds"});
    EXPECT_FALSE(help.topic().has_value());
}

TEST(HelpTopics, PasswordHelpFromReadyOpensTheTopicAndBackReturnsWithThePayload) {
    Harness h;
    // Prepared moves the state to Ready with a payload, which Back from Help must find intact.
    h.state->apply_event(Prepared{testing::prepared_send("notes.txt")});
    ASSERT_EQ(h.state->screen(), Screen::Ready);
    h.state->open_help("password");
    EXPECT_EQ(h.state->screen(), Screen::HelpPage);
    EXPECT_TRUE(h.state->help().is_open("password"));
    EXPECT_EQ(h.state->help().topic(), "password");
    h.state->go_back();
    EXPECT_EQ(h.state->screen(), Screen::Ready);
    EXPECT_TRUE(h.state->send().prepared().has_value());
    EXPECT_TRUE(h.state->help().is_open("password"));  // topics stay open between visits
}

}  // namespace
}  // namespace glint::desktop
