// A Wi-Fi ticket shown on the sender's screen (or printed), photographed by
// the receiver's camera, is read with the receiver's first hint (1 × 1) and
// parses back to the same ticket.
#include <gtest/gtest.h>

#include "glint/qr/find_codes.hpp"
#include "glint/wifi/ticket.hpp"
#include "glint/wifi/ticket_image.hpp"
#include "support/camera_images.hpp"

namespace glint::wifi {
namespace {

TEST(TicketShot, PhotographedTicketParsesBack) {
    struct Case {
        const char* name;
        double scale;
        double angle;
        int black;
        int white;
        bool blur;
    };
    const Case cases[] = {
        {"held close", 2.0, 0, 20, 235, false},
        {"far and tilted", 0.8, 7, 30, 220, false},
        {"dim and out of focus", 1.2, -3, 10, 90, true},
    };
    const std::string text = format_ticket("Desk \xc3\xa9 PC", "fe80::1c2d:3eff:fe4f:5a6b", 50123, "0429");
    const qr::GreyImage ticket = testing::grey_of(ticket_image(text).value());

    for (const Case& c : cases) {
        testing::Shot shot;
        shot.width = 1280;
        shot.height = 720;
        shot.scale = c.scale;
        shot.angle_degrees = c.angle;
        shot.black = c.black;
        shot.white = c.white;
        shot.blur = c.blur;
        shot.noise = 3;
        const qr::GreyImage photo = testing::photograph(ticket, shot);
        // A clock that stands still: what is read must not depend on load.
        qr::FinderTools tools = qr::platform_finder_tools();
        tools.now = [] { return std::chrono::steady_clock::time_point{}; };
        const auto found =
            qr::find_codes(static_cast<std::uint32_t>(photo.width), static_cast<std::uint32_t>(photo.height),
                           static_cast<std::size_t>(photo.width), photo.pixels, 1, 1, tools);
        ASSERT_EQ(found.size(), 1u) << c.name;
        const std::string read(found[0].begin(), found[0].end());
        const auto parsed = parse_ticket(read);
        ASSERT_TRUE(parsed.has_value()) << c.name;
        EXPECT_EQ(*parsed, parse_ticket(text).value()) << c.name;
    }
}

}  // namespace
}  // namespace glint::wifi
