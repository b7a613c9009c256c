// glint send --wifi PATH...: serves a payload to one receiver on this network.
#include <sodium.h>

#include <memory>

#include <fmt/format.h>

#include "byte_files.hpp"
#include "command.hpp"
#include "glint/app/device_name.hpp"
#include "glint/app/environment.hpp"
#include "glint/app/folders.hpp"
#include "glint/pack/folder_walk.hpp"
#include "glint/pack/pack_file_writer.hpp"
#include "glint/pack/pack_path.hpp"
#include "glint/pack/pack_selection.hpp"
#include "glint/wifi/listen_address.hpp"
#include "glint/wifi/ticket.hpp"
#include "glint/wifi/wifi_workers.hpp"
#include "wifi_terminal.hpp"

namespace glint::cli {
namespace {

constexpr const char* kSendHelp =
    "Usage: glint send --wifi PATH... [--listen ADDRESS]\n"
    "       glint send --wifi --as-is FILE [--listen ADDRESS]\n\n"
    "Packs the files or the folder (or takes FILE's bytes as they are) and serves\n"
    "them on this network until one receiver has them. Prints the device name,\n"
    "the address, the PIN and the ticket, as text and as a QR code; the receiver\n"
    "runs `glint receive --wifi` with the ticket or with the address and PIN.\n"
    "ADDRESS is a local IP address (optionally with :PORT); by default the best\n"
    "local address of this machine is used, on a free port.\n";

struct SendArgs {
    std::vector<std::filesystem::path> paths;
    std::string as_is;
    std::string listen;
    bool wifi = false;
};

std::expected<SendArgs, std::string> parse_args(std::span<const std::string> args) {
    SendArgs parsed;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--wifi") {
            parsed.wifi = true;
        } else if (a == "--as-is" && i + 1 < args.size()) {
            parsed.as_is = args[++i];
        } else if (a == "--listen" && i + 1 < args.size()) {
            parsed.listen = args[++i];
        } else if (a == "--") {
            for (++i; i < args.size(); ++i) parsed.paths.emplace_back(args[i]);
        } else if (!a.starts_with("-")) {
            parsed.paths.emplace_back(a);
        } else {
            return std::unexpected(fmt::format("send: unexpected argument '{}' (see glint send --help)", a));
        }
    }
    if (!parsed.wifi) return std::unexpected("send: need --wifi (see glint send --help)");
    if (parsed.as_is.empty() == parsed.paths.empty()) {
        return std::unexpected("send: need PATH... or --as-is FILE (see glint send --help)");
    }
    return parsed;
}

// The device name the window saved, read without writing the settings file.
std::string device_name() {
    return app::saved_device_name(app::config_dir(app::process_environment()),
                                  [] { return app::default_device_name(); });
}

std::expected<wifi::SocketAddress, std::string> listen_address(const std::string& given) {
    if (given.empty()) {
        auto chosen = wifi::choose_listen_address(0);
        if (!chosen) return std::unexpected("No local address (WAN dropped).");
        return *chosen;
    }
    if (const auto ip = wifi::parse_ip_address(given)) return wifi::SocketAddress{*ip, 0};
    if (const auto address = wifi::parse_socket_address(given)) return *address;
    return std::unexpected(fmt::format("send: '{}' is not an IP address", given));
}

// The bytes to serve, read from a file chunk by chunk: the picked file as it
// is, or a pack built into a private spool file.
std::expected<std::shared_ptr<const wifi::PayloadSource>, std::string> payload_for(const SendArgs& args) {
    auto file = [&]() -> std::expected<SpoolFile, std::string> {
        if (!args.as_is.empty()) return open_file_for_reading(args.as_is);
        const std::filesystem::path spool_folder = default_spool_folder();
        auto spool = SpoolFile::create(spool_folder);
        if (!spool) return std::unexpected(file_error_text(spool_folder, spool.error()));
        auto packed = pack::pack_selection({.paths = args.paths}, pack::pack_into_file(spool->fd(), spool_folder));
        if (!packed) return std::unexpected(packed.error().message());
        return std::move(*spool);
    }();
    if (!file) return std::unexpected(file.error());
    auto source = wifi::file_source(std::move(*file));
    if (!source) return std::unexpected(source.error().message());
    return std::move(*source);
}

int run_send(std::span<const std::string> args) {
    if (wants_help(args)) {
        fmt::print("{}", kSendHelp);
        return 0;
    }
    if (sodium_init() < 0) return fail_with("send: no secure random source");
    auto parsed = parse_args(args);
    if (!parsed) return fail_with(parsed.error());
    auto payload = payload_for(*parsed);
    if (!payload) return fail_with(payload.error());
    if ((*payload)->size() == 0) return fail_with("send: nothing to send");

    const auto address = listen_address(parsed->listen);
    if (!address) return fail_with(address.error());
    auto listener = wifi::listen_on(*address);
    if (!listener) return fail_with(listener.error().message());
    const auto bound = wifi::local_address(*listener);
    if (!bound) return fail_with("Could not listen on this Wi-Fi.");

    std::string pin = wifi::new_pin();
    const std::string name = device_name();
    const std::string ticket = wifi::format_ticket(name, wifi::to_text(bound->ip), bound->port, pin);
    fmt::print("name: {}\naddress: {}\nport: {}\npin: {}\n{}\nticket: {}\n{}", name, wifi::to_text(bound->ip), bound->port,
               pin, large_digits(pin), ticket, terminal_qr(ticket));
    std::fflush(stdout);

    auto events = std::make_shared<TerminalWifiEvents>();
    const std::uint64_t total = (*payload)->size();
    auto started = wifi::start_offer_worker(
        {events, pin, std::move(*payload), std::move(*listener), std::make_shared<std::atomic<bool>>(false)});
    sodium_memzero(pin.data(), pin.size());
    if (!started) return fail_with(started.error().message());
    if (const auto error = events->wait_for_sent()) return fail_with(*error);
    fmt::print("sent: {} bytes\n", total);
    return 0;
}

RegisterCommand reg{"send", "serve files, a folder or a pack on this Wi-Fi", run_send};

}  // namespace
}  // namespace glint::cli
