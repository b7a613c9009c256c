/*
 * Holds the fixed Help page text as a table of topics, and tracks for each window which topics are
 * expanded and which one a "?" button asked to show. help_topics() exposes the table as a span in
 * page order. HelpTopics checks every id against that table before changing any state, so an
 * unknown id never enters the open list. open() both expands a topic and makes it the scroll
 * target. toggle() only flips expansion, and drops the scroll target when it closes that topic.
 * The page clears the target itself through scrolled_into_view() once it has scrolled.
 */
#include "state/help_topics.hpp"

#include <algorithm>
#include <array>

namespace glint::desktop {

namespace {

// The count 9 must match the entries below. With fewer, the rest would be value-initialised topics
// with empty fields that help_topics() still returns; with more, this does not compile. Ids are
// the lookup keys for open, toggle and is_open, and titles and bodies are shown as written.
constexpr std::array<HelpTopic, 9> kTopics = {{
    {"which", "Which way to send",
     "- Codes on the screen: works with no network at all, between any two devices with a screen and a camera. "
     "Best for text, links, keys and photos.\n"
     "- Wi-Fi: much faster for big files and folders, when both devices are on the same network. It stays on your "
     "local network and is encrypted with the 4-digit PIN.\n"
     "- Paper: one printed page that any Glintpost app can read later. Best for small things you want to keep "
     "offline, like recovery codes, a key or a short note.\n"
     "Our advice: use codes when you can't or don't want to use a network, Wi-Fi for anything over a few megabytes, "
     "and paper for small things you want to keep."},
    {"speeds", "Speeds",
     "- Reliable: one or two large codes, side by side when the window is wide enough. Start here, and stay here "
     "for older phones, dim rooms or long distances.\n"
     "- Balanced: one or two denser codes, changing faster. A good default once a first transfer has worked.\n"
     "- Turbo: up to four dense codes in a square. Needs a steady hand and a bright, sharp screen.\n"
     "- Max: as many small codes as the window holds, up to twelve. The fastest; hold the phone 20 to 30 cm away "
     "and keep it still.\n"
     "A larger window fits more codes, so it never makes a speed slower.\n"
     "If the receiver stops making progress for more than a few seconds, go one speed down."},
    {"reading", "Getting a good read",
     "- Turn the sending screen's brightness up and switch off night light or blue light filters.\n"
     "- Fill most of the camera view with the codes, then hold still. It can take a second to lock on.\n"
     "- Avoid reflections: tilt the screen a little if you see a bright spot on it.\n"
     "- Missed codes don't matter. The codes keep changing and any of them fill the gaps, so just keep pointing "
     "until it finishes.\n"
     "- On a laptop, keep the window large; codes fit the window.\n"
     "- Check that the fingerprint on both screens matches before you trust what you received."},
    {"password", "Password protection",
     "Anyone who can see or film the codes, or copy the paper, could read what you send. A password stops that.\n"
     "- Turn on the password option before you show the codes or print.\n"
     "- Everything, file names included, is encrypted on this device first, so the codes are useless without the "
     "password.\n"
     "- The receiver types the same password to open it.\n"
     "- Use at least 6 characters; a short phrase of 3 or 4 words is better.\n"
     "- Tell the password another way, never on the same page or next to the codes.\n"
     "- A forgotten password cannot be recovered."},
    {"paper", "Printing on paper",
     "Print turns what you send into one page of codes (up to about 9 KB after compression). Text, passwords, keys "
     "and small files fit; photos usually don't.\n"
     "- Print at 100% (actual size), not fitted to the page, in normal or best quality.\n"
     "- Use plain white paper. Keep it flat, dry and out of strong sunlight.\n"
     "- To read it, open Receive and hold the phone 10 to 20 cm from the page. Move slowly over the codes in any "
     "order.\n"
     "- A few codes can be damaged or missing and it still reads. The page shows how many.\n"
     "- For anything private, turn on password protection before printing, and keep the password somewhere else.\n"
     "- Test it: read the page back once right after printing."},
    {"photos", "Photos and big files",
     "Codes move a few to a few dozen kilobytes per second, so a 5 MB photo can take minutes.\n"
     "- For large photos, Glintpost offers to make them smaller first. Medium size and quality usually look the same "
     "on a phone and send 5 to 10 times faster.\n"
     "- Making a photo smaller also removes its location and camera details.\n"
     "- Tick Remember to skip the question next time, or change it any time in Settings, Photos.\n"
     "- For full-quality originals, videos or folders, use Wi-Fi."},
    {"recent", "Recent items",
     "- Recent keeps a copy of what you sent and received on this device only, so you can open, share or send it "
     "again.\n"
     "- Click an item to preview it. Use Send again to send it to another device.\n"
     "- Remove items you no longer need, or clear the whole list in Settings."},
    {"privacy", "Privacy",
     "- Codes and paper never touch a network.\n"
     "- Wi-Fi transfers stay on your local network and never go through the internet.\n"
     "- Nothing you send is uploaded anywhere."},
    {"trouble", "Troubleshooting",
     "- The camera does not start: allow camera access for Glintpost in your system settings.\n"
     "- Stuck at 0%: move closer or further until the codes fill most of the view, turn the screen brightness up, "
     "or try Reliable.\n"
     "- Progress stops near the end: keep pointing. The codes keep changing until the receiver has enough.\n"
     "- Wi-Fi cannot connect: both devices must be on the same network. Guest and office networks often keep "
     "devices from seeing each other; use codes instead.\n"
     "- Wrong password: passwords are case sensitive. Check the keyboard layout.\n"
     "Still stuck? The support page under Settings, About can help."},
}};

// A linear scan over the table that compares ids as exact, case-sensitive strings, so "Paper" is
// not the topic "paper".
bool is_topic(std::string_view id) {
    return std::ranges::any_of(kTopics, [id](const HelpTopic& topic) { return topic.id == id; });
}

}  // namespace

// The span views the static array directly, so it stays valid for the whole run of the program and
// callers never own the topics.
std::span<const HelpTopic> help_topics() { return kTopics; }

// An empty optional or an unknown id returns before anything changes, which keeps any earlier
// scroll target.
void HelpTopics::open(std::optional<std::string> topic) {
    if (!topic || !is_topic(*topic)) return;
    // The id is added only when it is not already open, so opening "speeds" twice leaves one
    // entry. Either way it becomes the scroll target, even if it was open before.
    if (!is_open(*topic)) opened_.push_back(*topic);
    // opened_ received its own copy on the line above, so moving the optional here does not touch
    // the list entry.
    topic_ = std::move(topic);
}

void HelpTopics::toggle(std::string_view id) {
    // Unknown ids are ignored, so a header id that matches no topic cannot add an entry.
    if (!is_topic(id)) return;
    // opened_ holds no duplicates, because both open and the else branch check first. Erasing the
    // first match therefore closes the topic completely.
    if (const auto found = std::ranges::find(opened_, id); found != opened_.end()) {
        opened_.erase(found);
        // Closing the topic that waits to be scrolled to cancels that request, so a closed topic
        // is not scrolled to later.
        if (topic_ == id) topic_.reset();
    } else {
        // New ids go to the end, so opened() lists topics in the order they were opened, not in
        // page order.
        opened_.emplace_back(id);
    }
}

// A linear search over a list that holds at most one entry per topic, so at most nine.
bool HelpTopics::is_open(std::string_view id) const { return std::ranges::find(opened_, id) != opened_.end(); }

}  // namespace glint::desktop
