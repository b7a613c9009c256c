// glint receive --wifi: fetches a payload from a send on this network.
#include <sodium.h>

#include <charconv>
#include <iostream>
#include <memory>

#include <fmt/format.h>

#include "command.hpp"
#include "delivery_report.hpp"
#include "glint/app/deliver.hpp"
#include "glint/pack/pack_file.hpp"
#include "glint/wifi/resume_store.hpp"
#include "glint/wifi/ticket.hpp"
#include "glint/wifi/wifi_workers.hpp"
#include "nearby_terminal.hpp"
#include "output_mode.hpp"
#include "plain_words.hpp"
#include "typed_address.hpp"
#include "wifi_terminal.hpp"

namespace glint::cli {
namespace {

// The declaration that the registration at the end of this file pairs with run_receive;
// reports_json puts receive among the names json_command_names lists. Its three usage lines are
// the three ways source_of finds the sender: a search nearby, a ticket, or --peer with --pin.
const CommandDeclaration kReceive{
    .name = "receive",
    .summary = "fetch what a send on this Wi-Fi serves",
    .usage =
        "receive --wifi [--pin NNNN] [--wait SECONDS] [-o OUT] [--as-is]\n"
        "receive --wifi [--ticket] TICKET [-o OUT] [--as-is]\n"
        "receive --wifi --peer HOST:PORT --pin NNNN [-o OUT] [--as-is]",
    .about =
        "Without a ticket or a peer, looks for sends nearby on this network for up to\n"
        "SECONDS (default 10), asks which one when there are several, then asks for\n"
        "the PIN the sender shows (unless --pin gives it).\n"
        "Fetches the payload a `glint send --wifi` serves, resuming after broken\n"
        "connections. What arrived before a receive was stopped (Ctrl-C, a lost\n"
        "network) is kept in .glint-partial in the folder it saves in (a week at\n"
        "most), and the same command again resumes from it. One file is saved as that file, several files or a folder "
        "as a\n"
        "folder named after the item, a text is printed (or written to OUT), and a\n"
        "password-protected payload is saved as a file to open with `glint unlock`;\n"
        "--as-is writes the bytes unopened. They go to the current folder, or to OUT:\n"
        "into it when it is a folder, else as OUT itself, which must not exist.\n"
        "OUT is checked before anything is fetched; nothing is ever replaced (a name\n"
        "taken meanwhile gives way to a free one, such as 'data (2).bin').\n"
        "HOST is an IP address of this network ([...] around IPv6). Quote the ticket\n"
        "in a shell: it contains '|'.\n",
    .options = {{.name = "--wifi", .help = "fetch over this network"},
                {.name = "--ticket", .value = "TICKET", .help = "the ticket the sender shows"},
                {.name = "--peer",
                 .value = "HOST:PORT",
                 .help = "the sender's address, with --pin; a link-local one with its interface, [fe80::1%eth0]:PORT"},
                {.name = "--pin", .value = "NNNN", .help = "the 4-digit PIN the sender shows"},
                {.name = "--wait", .value = "SECONDS", .help = "how long to look for sends nearby (default 10)"},
                {.name = "--output",
                 .short_name = "-o",
                 .value = "OUT",
                 .help = "where to keep the payload",
                 .completion = Completion::Files},
                {.name = "--as-is", .help = "keep the received bytes unchanged"}},
    .operands = {{.name = "TICKET", .help = "the ticket the sender shows", .completion = Completion::Nothing}},
    .reports_json = true};

// The options as receive_args accepted them. An empty string stands for an option not given, and
// wait_seconds stays within 0 to 3600, with 10 when --wait is absent.
struct ReceiveArgs {
    std::string ticket;
    std::string peer;
    std::string pin;
    std::string output;
    int wait_seconds = 10;
    bool wifi = false;
    bool as_is = false;
};

// Reads every option first, then refuses wrong combinations one check at a time, so only the first
// problem is reported. run_receive passes a refusal to fail_usage, which exits with kExitUsage.
std::expected<ReceiveArgs, Failure> receive_args(const Arguments& args) {
    ReceiveArgs parsed{.ticket = args.value("--ticket").value_or(""),
                       .peer = args.value("--peer").value_or(""),
                       .pin = args.value("--pin").value_or(""),
                       .output = args.value("--output").value_or(""),
                       .wifi = args.has("--wifi"),
                       .as_is = args.has("--as-is")};
    if (auto value = args.value("--wait")) {
        int seconds = 0;
        const auto [end, error] = std::from_chars(value->data(), value->data() + value->size(), seconds);
        // from_chars must use up the whole text and the value must land within an hour: '10s'
        // stops before the 's', '-5' is below 0 and '4000' is above 3600, so each is refused.
        if (error != std::errc() || end != value->data() + value->size() || seconds < 0 || seconds > 3600) {
            return std::unexpected(fmt::format("receive: '{}' is not a number of seconds", *value));
        }
        parsed.wait_seconds = seconds;
    }
    // A ticket can be given without --ticket; anything else there is not an argument of receive.
    if (!args.operands().empty()) {
        const std::string& operand = args.operands().front();
        // Only the first operand is looked at here. It is taken as the ticket only when it parses
        // as one and --ticket did not already give one.
        if (!parsed.ticket.empty() || !wifi::parse_ticket(operand)) {
            return std::unexpected(
                fmt::format("receive: unexpected argument '{}' (see glint receive --help)", operand));
        }
        parsed.ticket = operand;
    }
    // Checked after the operand, so a stray word is reported even when --wifi is also missing.
    if (!parsed.wifi) return std::unexpected("receive: need --wifi (see glint receive --help)");
    // A ticket already carries the address and the PIN, so --peer or --pin beside it would
    // contradict it.
    if (!parsed.ticket.empty() && !(parsed.peer.empty() && parsed.pin.empty())) {
        return std::unexpected("receive: --ticket goes alone, without --peer or --pin");
    }
    // --pin without --peer stays allowed: source_of uses it for a send found nearby instead of
    // asking.
    if (!parsed.peer.empty() && parsed.pin.empty()) return std::unexpected("receive: --peer needs --pin");
    if (parsed.as_is && parsed.output.empty()) return std::unexpected("receive: --as-is needs -o OUT");
    // A received item can be a folder: it has no place on standard output.
    if (parsed.output == "-") return std::unexpected("receive: -o needs a file or folder, not '-'");
    return parsed;
}

// The sender as source_of settled it: the address the fetch connects to and the PIN the fetch is
// given.
struct Source {
    wifi::SocketAddress peer;
    std::string pin;
    // Who sends, as far as the ticket or the search says: the name of what an
    // interrupted receive keeps. Never the PIN.
    std::string identity;
};

// The name, a '|' and the address text. With --peer the name is empty, so the same sender reached
// by address gets another identity than it does by ticket, and so names a different kept receive.
std::string sender_identity(std::string_view name, const wifi::IpAddress& ip) {
    return fmt::format("{}|{}", name, wifi::to_text(ip));
}

// Picks the sender in a fixed order: a ticket, then --peer, then a search nearby. receive_args has
// already made sure a ticket never comes with --peer or --pin.
std::expected<Source, Failure> source_of(const ReceiveArgs& args) {
    if (!args.ticket.empty()) {
        // The ticket text is parsed again here because ReceiveArgs keeps only the text that
        // receive_args checked.
        const auto ticket = wifi::parse_ticket(args.ticket);
        if (!ticket) return std::unexpected(failure_of(ticket.error()));
        const wifi::SocketAddress peer{*wifi::parse_ip_address(ticket->ip), ticket->port};
        return Source{peer, ticket->pin, sender_identity(ticket->name, peer.ip)};
    }
    if (!args.peer.empty()) {
        // The address must carry a port. A refusal already has its message, so it is returned as
        // it stands.
        const auto peer = typed_address("receive", args.peer, wifi::PortRule::Required, "HOST:PORT");
        if (!peer) return std::unexpected(peer.error());
        return Source{*peer, args.pin, sender_identity("", peer->ip)};
    }
    // Neither: a send found nearby, and the PIN its screen shows.
    const auto discovery = start_nearby_discovery();
    // A search that cannot start ends the receive here, before any waiting.
    if (!discovery) return std::unexpected("No nearby send on this Wi-Fi.");
    // Waits up to --wait seconds and, when several sends answer, reads the choice from standard
    // input.
    auto chosen = choose_nearby_send(*discovery, cli_device_name(), std::chrono::seconds(args.wait_seconds), std::cin);
    if (!chosen) return std::unexpected(chosen.error());
    // --pin skips the question; otherwise ask_pin reads the PIN from standard input.
    std::string pin = args.pin.empty() ? ask_pin(chosen->name, std::cin) : args.pin;
    return Source{chosen->address, std::move(pin), sender_identity(chosen->name, chosen->address.ip)};
}

// Runs the steps in an order that spends nothing early: first the arguments, then the output, then
// the sender, then the fetch, and the delivery only once the whole payload is in hand.
int run_receive(const Arguments& args) {
    auto parsed = receive_args(args);
    if (!parsed) return fail_usage(parsed.error());
    app::DeliverOptions where{
        .output = parsed->output.empty() ? std::nullopt : std::optional<std::filesystem::path>(parsed->output),
        .as_is = parsed->as_is,
        .here = std::filesystem::current_path()};
    // Before anything is fetched: a transfer is never spent on an output that would refuse it.
    if (auto usable = app::settle_output(where); !usable) return report_output_refusal(usable.error());
    auto source = source_of(*parsed);
    if (!source) return fail_with(source.error());

    // Shared with the fetch worker, which reports through it; take_received and kept_for_resume
    // read the outcome afterwards.
    auto events = std::make_shared<TerminalWifiEvents>();
    events->set_peer(wifi::to_text(source->peer));
    // The fetch spools into the folder the item will be saved in. The kept part of a broken
    // receive goes in its resume folder below it, keyed by the sender's identity.
    const std::filesystem::path spool_folder = app::receiving_folder(where);
    const std::filesystem::path kept_folder = spool_folder / wifi::kResumeFolderName;
    auto resume = wifi::ResumeStore::open(kept_folder, source->identity);
    // A store that cannot open only warns: the fetch still runs, given nullptr in its place.
    if (!resume) warn(fmt::format("a broken receive cannot be resumed here: {}", plain_words(resume.error())));
    // A pack's own digest is taken as it arrives: its delivery then reads it only once.
    auto passing = std::make_shared<pack::PassingDigest>();
    wifi::run_fetch_worker(
        {.events = events,
         .pin = source->pin,
         .peer = source->peer,
         .retry_step = std::chrono::milliseconds(400),
         .spool_folder = spool_folder,
         .delivery_folder = spool_folder,
         .resume = resume ? *resume : nullptr,
         .observe = [passing](std::uint64_t offset, ByteView bytes) { passing->take(offset, bytes); }});
    // The PIN is wiped once the worker returns, with sodium_memzero so the wipe is not optimized
    // away.
    sodium_memzero(source->pin.data(), source->pin.size());
    auto payload = events->take_received();
    if (!payload) {
        // The resume hint is given only when a store was opened and the events report that
        // something was kept. The status of the first failure is kept either way.
        if (resume && events->kept_for_resume()) {
            return fail_with(Failure(fmt::format("{}; what arrived is kept in {}: run the same command again to resume",
                                                 payload.error().message, kept_folder.string()),
                                     payload.error().status));
        }
        return fail_with(payload.error());
    }
    // The digest taken during the fetch is handed over, so the delivery need not read the pack
    // again for it.
    auto delivered = app::deliver_file(*payload, where, passing->taken());
    // The sender had its receipt with the last byte.
    if (!delivered) warn("the sender was told the item arrived, but it could not be kept here");
    // A failed delivery, already warned about, still goes to report_delivery, whose result is the
    // exit status.
    return report_delivery(delivered, where.output);
}

// Its construction adds receive to command_table.
RegisterCommand reg{kReceive, run_receive};

}  // namespace
}  // namespace glint::cli
