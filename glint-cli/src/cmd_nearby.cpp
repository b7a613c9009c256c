// glint nearby: lists the sends announced on this network.
#include <charconv>
#include <chrono>
#include <cstdio>
#include <thread>

#include <fmt/format.h>

#include "command.hpp"
#include "nearby_terminal.hpp"

namespace glint::cli {
namespace {

const CommandDeclaration kNearby{
    .name = "nearby",
    .summary = "list the sends announced on this network",
    .usage = "nearby [--for SECONDS]",
    .about =
        "Looks for sends announced on this network (Avahi) for SECONDS (default 5)\n"
        "and prints the list once a second: one line per send, its name, its mode\n"
        "and its address, tab-separated, then a line \"--\".\n",
    .options = {{.name = "--for", .value = "SECONDS", .help = "how long to look (default 5)"}}};

int run_nearby(const Arguments& args) {
    int seconds = 5;
    if (auto value = args.value("--for")) {
        // The whole value must parse as an integer from 0 to 86400: "5x", "-1" and "90000" are all
        // rejected as usage errors.
        const auto [end, error] = std::from_chars(value->data(), value->data() + value->size(), seconds);
        if (error != std::errc() || end != value->data() + value->size() || seconds < 0 || seconds > 86400) {
            return fail_usage(fmt::format("nearby: '{}' is not a number of seconds", *value));
        }
    }
    bool cannot_work = false;
    const auto discovery = start_nearby_discovery(&cannot_work);
    // A failed start returns kExitFailed without printing anything here.
    if (!discovery) return kExitFailed;
    bool found_any = false;
    // The loop runs seconds + 1 times and sleeps only before every list after the first: --for 0
    // prints one list at once, and the default of 5 prints six.
    for (int i = 0; i <= seconds; ++i) {
        if (i > 0) std::this_thread::sleep_for(std::chrono::seconds(1));
        // Any notice from discovery marks it as unable to work, which decides the exit status
        // after the loop.
        if (const auto notice = discovery->take_notice()) {
            fmt::print(stderr, "glint: {}\n", *notice);
            cannot_work = true;
        }
        for (const auto& peer : discovery->snapshot()) {
            fmt::print("{}\n", nearby_list_line(peer));
            found_any = true;
        }
        fmt::print("--\n");
        // Flushing after every "--" lets a reader on a pipe see each list as soon as it is
        // complete.
        std::fflush(stdout);
    }
    // An empty list from discovery that was off is not "nothing nearby".
    if (cannot_work && !found_any)
        return fail_with("nearby discovery was off, so the list is not what is nearby: a ticket still works");
    return kExitDone;
}

RegisterCommand reg{kNearby, run_nearby};

}  // namespace
}  // namespace glint::cli
