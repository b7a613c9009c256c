// glint send --wifi PATH...: serves a payload to one receiver on this network.
#include <sodium.h>

#include <cerrno>
#include <memory>

#include <fmt/format.h>

#include "byte_files.hpp"
#include "command.hpp"
#include "glint/app/terminal_text.hpp"
#include "glint/pack/folder_walk.hpp"
#include "glint/pack/pack_path.hpp"
#include "glint/pack/pack_selection.hpp"
#include "glint/wifi/listen_address.hpp"
#include "glint/wifi/payload_source.hpp"
#include "glint/wifi/ticket.hpp"
#include "glint/wifi/wifi_workers.hpp"
#include "nearby_terminal.hpp"
#include "outgoing.hpp"
#include "output_mode.hpp"
#include "plain_words.hpp"
#include "shell_words.hpp"
#include "typed_address.hpp"
#include "wifi_terminal.hpp"

namespace glint::cli {
namespace {

// The declaration registered with run_send at the end of this file. reports_json puts send in
// json_command_names, and PATH takes any number of operands.
const CommandDeclaration kSend{
    .name = "send",
    .summary = "serve files, a folder or a pack on this Wi-Fi",
    .usage =
        "send --wifi PATH... [--listen ADDRESS] [--no-nearby]\n"
        "send --wifi --as-is FILE [--listen ADDRESS] [--no-nearby]",
    .about =
        "Packs the files or the folder (a single pack or protected payload is sent as\n"
        "it is; --as-file packs it like any file; --as-is FILE accepts only those) and serves\n"
        "them on this network until one receiver has them. Prints the device name,\n"
        "the address, the PIN and the ticket, as text and as a QR code; the receiver\n"
        "runs `glint receive --wifi` with the ticket or with the address and PIN.\n"
        "ADDRESS is a local IP address (optionally with :PORT); by default the send\n"
        "listens on every address of this machine, on a free port, and the ticket\n"
        "names the address of the network that carries the default route. While it\n"
        "waits the send is announced to nearby devices (Avahi), so that a receiver\n"
        "can find it without the ticket; --no-nearby leaves it unannounced.\n"
        "--json gives {\"result\": \"waiting\", name, address, port, pin, ticket,\n"
        "command} and then {\"result\": \"sent\", bytes}, one line each.\n",
    .options = {{.name = "--wifi", .help = "serve on this network"},
                {.name = "--as-is",
                 .value = "FILE",
                 .help = "serve FILE's bytes unchanged (a pack or protected payload)",
                 .completion = Completion::Files},
                {.name = "--as-file", .help = "pack a pack or protected payload like any other file"},
                {.name = "--listen",
                 .value = "ADDRESS",
                 .help =
                     "the local address (and :PORT) to serve on; a link-local one with its interface, fe80::1%eth0"},
                {.name = "--no-nearby", .help = "do not announce the send to nearby devices"}},
    .operands = {{.name = "PATH", .help = "file or folder", .most = kAnyNumber}},
    .reports_json = true};

// The options as send_args accepted them: exactly one of paths and as_is is given, and nearby is
// true unless --no-nearby was.
struct SendArgs {
    std::vector<std::filesystem::path> paths;
    std::string as_is;
    bool as_file = false;
    std::string listen;
    bool wifi = false;
    bool nearby = true;
};

std::expected<SendArgs, Failure> send_args(const Arguments& args) {
    SendArgs parsed{.as_is = args.value("--as-is").value_or(""),
                    .as_file = args.has("--as-file"),
                    .listen = args.value("--listen").value_or(""),
                    .wifi = args.has("--wifi"),
                    .nearby = !args.has("--no-nearby")};
    for (const std::string& path : args.operands()) parsed.paths.emplace_back(path);
    if (!parsed.wifi) return std::unexpected("send: need --wifi (see glint send --help)");
    // Both given and both missing are refused alike. With 'a.txt --as-is b.pack' neither is empty,
    // so both sides are false and equal, and the check fails.
    if (parsed.as_is.empty() == parsed.paths.empty()) {
        return std::unexpected("send: need PATH... or --as-is FILE (see glint send --help)");
    }
    return parsed;
}

// For IPv4 any 127.x.x.x address counts, the whole 127 block; for IPv6 only ::1 itself counts.
bool is_loopback(const wifi::IpAddress& ip) {
    if (ip.is_v4()) return ip.octets[0] == 127;
    return ip == *wifi::parse_ip_address("::1");
}

// The open listener, and the address the ticket names. The two differ when listening on every
// address, where only the port comes from the listener.
struct Listening {
    wifi::TcpListener listener;
    wifi::SocketAddress ticket_address;
};

// On the given address only, or on every address with the ticket naming the
// one of the default route's network.
std::expected<Listening, Failure> start_listening(const std::string& given) {
    // Port 0 lets the system pick a free port. The address for the ticket is chosen first, so a
    // machine with no usable address fails before anything listens.
    if (given.empty()) {
        const auto chosen = wifi::choose_listen_address(0);
        if (!chosen) return std::unexpected("No local address (WAN dropped).");
        auto listener = wifi::listen_on_every_address(0);
        if (!listener) return std::unexpected(failure_of(listener.error()));
        const auto bound = wifi::local_address(*listener);
        if (!bound) return std::unexpected("Could not listen on this Wi-Fi.");
        // The chosen network's address, joined with the port the listener actually got.
        return Listening{std::move(*listener), {chosen->ip, bound->port}};
    }
    const auto address = typed_address("send", given, wifi::PortRule::Optional, "an IP address");
    if (!address) return std::unexpected(address.error());
    auto listener = wifi::listen_on(*address);
    // An address this machine does not have is a usage mistake and exits with kExitUsage. A busy
    // port, below, gets its own message but the ordinary failure status.
    if (!listener && listener.error().system_error() == EADDRNOTAVAIL) {
        return std::unexpected(Failure(fmt::format("--listen {}: this machine has no such address: give one of its "
                                                   "own (`ip -brief address` lists them), or leave out --listen",
                                                   given),
                                       kExitUsage));
    }
    if (!listener && listener.error().system_error() == EADDRINUSE) {
        return std::unexpected(fmt::format(
            "--listen {}: that port is in use by another program: give another port, or none for a free one", given));
    }
    if (!listener) return std::unexpected(failure_of(listener.error()));
    const auto bound = wifi::local_address(*listener);
    if (!bound) return std::unexpected("Could not listen on this Wi-Fi.");
    // The bound address is the one given, with the real port when --listen gave none.
    return Listening{std::move(*listener), *bound};
}

// The bytes to serve, read from a file chunk by chunk: the picked file as it
// is, or a pack built into a private spool file.
std::expected<std::shared_ptr<const wifi::PayloadSource>, Failure> payload_for(const SendArgs& args) {
    // --as-is is set on the request only when given. outgoing_file then builds the file to serve:
    // the picked file, or a pack built into a spool file.
    OutgoingRequest request{.paths = args.paths, .as_file = args.as_file};
    if (!args.as_is.empty()) request.as_is = args.as_is;
    auto outgoing = outgoing_file(request);
    if (!outgoing) return std::unexpected(outgoing.error());
    auto source = wifi::file_source(std::move(outgoing->file));
    if (!source) return std::unexpected(failure_of(source.error()));
    return std::move(*source);
}

// What the receiving side needs; with --quiet without the QR code and the
// large digits.
void print_waiting(const std::string& name, const wifi::SocketAddress& bound, const std::string& pin,
                   const std::string& ticket) {
    // The ticket is quoted for the shell because it contains '|'.
    const std::string command = "glint receive --wifi " + shell_quoted(ticket);
    // With --json all the fields go out as one line and nothing else is printed.
    if (output_mode().json) {
        print_json_line({{"result", "waiting"},
                         {"name", name},
                         {"address", wifi::to_text(bound.ip)},
                         {"port", bound.port},
                         {"pin", pin},
                         {"ticket", ticket},
                         {"command", command}});
        return;
    }
    // --quiet drops only the large digits and the QR code; the labelled lines still print.
    const bool drawn = !output_mode().quiet;
    // The name, and the ticket that holds it, pass through terminal_safe_line before reaching the
    // terminal.
    fmt::print("name: {}\naddress: {}\nport: {}\npin: {}\n{}ticket: {}\n{}", app::terminal_safe_line(name),
               wifi::to_text(bound.ip), bound.port, pin, drawn ? large_digits(pin) + "\n" : std::string(),
               app::terminal_safe_line(ticket), drawn ? terminal_qr(ticket) : std::string());
    fmt::print("On the other computer run:\n  {}\n", app::terminal_safe_line(command));
    // Flushed so the receiver's details show at once while the send waits, even when standard
    // output is a pipe.
    std::fflush(stdout);
}

// The payload is built and checked before a port is opened. The PIN is made only once the address
// is known, since the ticket needs both.
int run_send(const Arguments& args) {
    // Libsodium is initialized before anything else; a failure ends the send with the message
    // about a missing random source.
    if (sodium_init() < 0) return fail_with("send: no secure random source");
    auto parsed = send_args(args);
    if (!parsed) return fail_usage(parsed.error());
    auto payload = payload_for(*parsed);
    if (!payload) return fail_with(payload.error());
    // An empty payload, such as an empty file given with --as-is, is refused before anything
    // listens.
    if ((*payload)->size() == 0) return fail_with("send: nothing to send");

    auto listening = start_listening(parsed->listen);
    if (!listening) return fail_with(listening.error());
    const wifi::SocketAddress* bound = &listening->ticket_address;

    // A loopback address only warns: the send still serves, but only this computer can reach it.
    if (is_loopback(bound->ip)) {
        warn(fmt::format("serving on {} only: no other device can reach this computer; join a network first",
                         wifi::to_text(bound->ip)));
    }
    std::string pin = wifi::new_pin();
    const std::string name = cli_device_name();
    const std::string ticket = wifi::format_ticket(name, wifi::to_text(bound->ip), bound->port, pin);
    print_waiting(name, *bound, pin, ticket);
    // Announced until the send ends; without Avahi the ticket still works.
    const auto discovery = parsed->nearby ? start_nearby_discovery() : nullptr;
    if (discovery) discovery->advertise(name, bound->port, "offer");

    auto events = std::make_shared<TerminalWifiEvents>();
    // The size is read before the payload is moved into the worker.
    const std::uint64_t total = (*payload)->size();
    // The worker takes the payload and the listener. The events object is shared with it and
    // reports how the send ends.
    auto started = wifi::start_offer_worker(
        {events, pin, std::move(*payload), std::move(listening->listener), std::make_shared<std::atomic<bool>>(false)});
    // This copy of the PIN is wiped right after it is handed over, whether or not the worker
    // started.
    sodium_memzero(pin.data(), pin.size());
    if (!started) return fail_with(started.error());
    // The outcome of the send comes from events; an error there becomes the exit status.
    if (const auto error = events->wait_for_sent()) return fail_with(*error);
    // This is the second --json line, or a plain summary unless --quiet was given.
    if (output_mode().json) {
        print_json_line({{"result", "sent"}, {"bytes", total}});
    } else if (!output_mode().quiet) {
        fmt::print("sent: {} bytes\n", total);
    }
    return 0;
}

// Its construction adds send to command_table.
RegisterCommand reg{kSend, run_send};

}  // namespace
}  // namespace glint::cli
