/*
 * Implements Discovery on an Avahi threaded poll, whose single thread runs every Avahi callback,
 * while advertise and withdraw change the wanted announcement from the caller's thread under the
 * poll lock. Once the client is running it creates one service browser; its NEW and REMOVE events
 * maintain the set of browsed keys and start one resolver per key, and each resolution feeds the
 * shared NearbyList. A ten-second timer retries a failed connection and resolves every key again.
 * When the daemon goes away, the client is freed, browser, group, keys and list entries are
 * forgotten, and a new client waits for the daemon.
 */
#include "glint/nearby/avahi_discovery.hpp"

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-client/publish.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/thread-watch.h>
#include <avahi-common/timeval.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <set>
#include <tuple>
#include <utility>

#include "glint/base/channel.hpp"

namespace glint::nearby {

namespace {

// Three refreshes fit in NearbyList's 30 s expiry, so a send that one resolution misses stays
// listed.
constexpr int kRefreshMs = 10'000;
// DNS labels hold at most 63 bytes.
constexpr std::size_t kMaxInstanceBytes = 63;
constexpr const char* kNoDaemon =
    "Nearby discovery is off: the Avahi daemon is not running. Wi-Fi works with the ticket.";

// A service the browser lists, on one interface and protocol.
using BrowsedKey = std::tuple<AvahiIfIndex, AvahiProtocol, std::string, std::string>;

// Example: a three-byte character at bytes 62 to 64 makes byte 63 a continuation byte, so the cut
// moves back to 62 and the name keeps 62 bytes with no half character.
std::string instance_name_for(const std::string& device_name) {
    if (device_name.size() <= kMaxInstanceBytes) return device_name.empty() ? "Glintpost" : device_name;
    std::size_t cut = kMaxInstanceBytes;
    // Cut before a UTF-8 continuation byte never splits a character.
    while (cut > 0 && (static_cast<unsigned char>(device_name[cut]) & 0xC0) == 0x80) --cut;
    return device_name.substr(0, cut);
}

// Copies the address bytes as Avahi stores them; any protocol other than IPv4 or IPv6 gives
// nullopt, and that resolution adds nothing.
std::optional<wifi::IpAddress> ip_from(const AvahiAddress& address) {
    wifi::IpAddress ip;
    if (address.proto == AVAHI_PROTO_INET) {
        ip.family = wifi::IpAddress::Family::V4;
        std::memcpy(ip.octets.data(), &address.data.ipv4.address, 4);
        return ip;
    }
    if (address.proto == AVAHI_PROTO_INET6) {
        ip.family = wifi::IpAddress::Family::V6;
        std::memcpy(ip.octets.data(), address.data.ipv6.address, 16);
        return ip;
    }
    return std::nullopt;
}

// A key without "=" gives a null value and so an empty string. The key and value from
// avahi_string_list_get_pair belong to the caller and are freed after the copy.
std::optional<std::string> txt_value(AvahiStringList* txt, const char* key) {
    AvahiStringList* entry = avahi_string_list_find(txt, key);
    if (entry == nullptr) return std::nullopt;
    char* found_key = nullptr;
    char* value = nullptr;
    std::size_t size = 0;
    if (avahi_string_list_get_pair(entry, &found_key, &value, &size) != 0) return std::nullopt;
    std::string out = value != nullptr ? std::string(value, size) : std::string();
    avahi_free(found_key);
    avahi_free(value);
    return out;
}

class AvahiDiscovery final : public Discovery {
public:
    AvahiDiscovery() = default;
    AvahiDiscovery(const AvahiDiscovery&) = delete;
    AvahiDiscovery& operator=(const AvahiDiscovery&) = delete;

    // Returns false only when the poll cannot be made or its thread cannot start. Both timers are
    // registered before the thread runs, so no lock is needed yet.
    bool start() {
        poll_ = avahi_threaded_poll_new();
        if (poll_ == nullptr) return false;
        const AvahiPoll* api = avahi_threaded_poll_get(poll_);
        // Callbacks run on the poll's own thread; the first one names it.
        timeval now{};
        api->timeout_new(api, &now, name_thread, nullptr);
        timeval later{};
        refresh_ = api->timeout_new(api, avahi_elapse_time(&later, kRefreshMs, 0), refresh_callback, this);
        // Without a system bus there is no client yet: said once, and tried
        // again with every refresh.
        if (!connect()) say_unavailable();
        return avahi_threaded_poll_start(poll_) == 0;
    }

    // Stopping the thread first keeps callbacks from running while the client is freed; after a
    // partial start, a null poll means nothing to free.
    ~AvahiDiscovery() override {
        if (poll_ == nullptr) return;
        avahi_threaded_poll_stop(poll_);
        if (client_ != nullptr) avahi_client_free(client_);
        avahi_threaded_poll_free(poll_);
    }

    // The poll lock keeps this from interleaving with callbacks. The instance name restarts from
    // the device name, dropping an earlier rename. If the client is not running yet, the RUNNING
    // case of client_callback publishes the stored advert later.
    void advertise(const std::string& device_name, std::uint16_t port, const std::string& mode) override {
        avahi_threaded_poll_lock(poll_);
        wanted_ = Advert{device_name, port, mode};
        instance_ = instance_name_for(device_name);
        advertising_ = true;
        if (client_ != nullptr && avahi_client_get_state(client_) == AVAHI_CLIENT_S_RUNNING) publish(client_);
        avahi_threaded_poll_unlock(poll_);
    }

    // Resetting instead of freeing keeps the group for the next publish.
    void withdraw() override {
        avahi_threaded_poll_lock(poll_);
        wanted_.reset();
        advertising_ = false;
        if (group_ != nullptr) avahi_entry_group_reset(group_);
        avahi_threaded_poll_unlock(poll_);
    }

    // Read without the poll lock, hence the atomic flag.
    bool advertising() const override { return advertising_; }

    std::vector<NearbyPeer> snapshot() override { return list_.snapshot(Clock::now()); }

    std::optional<std::string> take_notice() override { return notice_.try_take(); }

private:
    struct Advert {
        std::string device_name;
        std::uint16_t port = 0;
        std::string mode;
    };

    // With AVAHI_CLIENT_NO_FAIL the client exists without a daemon and waits in CONNECTING, so
    // null means the library itself failed. Avahi may call client_callback before this returns,
    // which is why that callback stores client_ too.
    bool connect() {
        int error = 0;
        client_ = avahi_client_new(avahi_threaded_poll_get(poll_), AVAHI_CLIENT_NO_FAIL, client_callback, this, &error);
        return client_ != nullptr;
    }

    void say_unavailable() {
        if (said_unavailable_.exchange(true)) return;
        notice_.put(kNoDaemon);
    }

    static void name_thread(AvahiTimeout*, void*) { pthread_setname_np(pthread_self(), "glint-mdns"); }

    // Re-arms itself at the end. Reconnects only when no client exists at all.
    static void refresh_callback(AvahiTimeout* timeout, void* self_pointer) {
        auto* self = static_cast<AvahiDiscovery*>(self_pointer);
        if (self->client_ == nullptr && !self->connect()) self->say_unavailable();
        // Resolving again keeps entries of sends that are still announced
        // younger than the list's expiry.
        if (self->client_ != nullptr) {
            for (const BrowsedKey& key : self->browsed_) self->resolve(self->client_, key);
        }
        timeval next{};
        avahi_threaded_poll_get(self->poll_)->timeout_update(timeout, avahi_elapse_time(&next, kRefreshMs, 0));
    }

    static void client_callback(AvahiClient* client, AvahiClientState state, void* self_pointer) {
        auto* self = static_cast<AvahiDiscovery*>(self_pointer);
        self->client_ = client;
        switch (state) {
            case AVAHI_CLIENT_S_RUNNING:
                self->said_unavailable_ = false;
                // forget_services nulls the browser on failure, so the next RUNNING state builds a
                // fresh one instead of reusing a dead one.
                if (self->browser_ == nullptr) {
                    self->browser_ =
                        avahi_service_browser_new(client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, kServiceType, nullptr,
                                                  static_cast<AvahiLookupFlags>(0), browse_callback, self);
                }
                if (self->wanted_) self->publish(client);
                break;
            case AVAHI_CLIENT_S_COLLISION:
            case AVAHI_CLIENT_S_REGISTERING:
                // The host name is being (re)registered; the service follows once running.
                if (self->group_ != nullptr) avahi_entry_group_reset(self->group_);
                break;
            case AVAHI_CLIENT_CONNECTING: self->say_unavailable(); break;
            case AVAHI_CLIENT_FAILURE:
                self->say_unavailable();
                self->forget_services();
                // Only a lost daemon connection frees the client; the new one waits in CONNECTING
                // until the daemon returns.
                if (avahi_client_errno(client) == AVAHI_ERR_DISCONNECTED) {
                    // The daemon went away: start over and wait for it to return.
                    avahi_client_free(client);
                    self->client_ = nullptr;
                    if (!self->connect()) self->say_unavailable();
                }
                break;
        }
    }

    // The browser, resolvers and entry group die with their client.
    void forget_services() {
        browser_ = nullptr;
        group_ = nullptr;
        browsed_.clear();
        list_.clear();
    }

    // Resetting before re-adding makes the new name, port or mode replace the old announcement. A
    // collision renames and retries, up to 10 times; any other error leaves nothing announced and
    // is not reported.
    void publish(AvahiClient* client) {
        if (!wanted_) return;
        if (group_ == nullptr) {
            group_ = avahi_entry_group_new(client, group_callback, this);
            if (group_ == nullptr) return;
        } else {
            avahi_entry_group_reset(group_);
        }
        const std::string name_txt = "name=" + wanted_->device_name;
        const std::string mode_txt = "mode=" + wanted_->mode;
        for (int attempt = 0; attempt < 10; ++attempt) {
            // No host name: the daemon answers with each interface's own address.
            const int added = avahi_entry_group_add_service(
                group_, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, static_cast<AvahiPublishFlags>(0), instance_.c_str(),
                kServiceType, nullptr, nullptr, wanted_->port, name_txt.c_str(), mode_txt.c_str(), nullptr);
            if (added == AVAHI_ERR_COLLISION) {
                rename();
                continue;
            }
            if (added == AVAHI_OK) avahi_entry_group_commit(group_);
            return;
        }
    }

    void rename() {
        char* other = avahi_alternative_service_name(instance_.c_str());
        if (other != nullptr) instance_ = other;
        avahi_free(other);
    }

    // The group is recorded here as well, since this can run before avahi_entry_group_new returns.
    static void group_callback(AvahiEntryGroup* group, AvahiEntryGroupState state, void* self_pointer) {
        auto* self = static_cast<AvahiDiscovery*>(self_pointer);
        self->group_ = group;
        if (state == AVAHI_ENTRY_GROUP_COLLISION) {
            // Another device announces the same name: take "Name #2" and so on.
            self->rename();
            self->publish(avahi_entry_group_get_client(group));
        }
    }

    // resolve_callback frees the resolver after its single answer.
    void resolve(AvahiClient* client, const BrowsedKey& key) {
        const auto& [interface, protocol, name, domain] = key;
        // The address is asked for in the family the service was browsed on.
        // With any family, the resolution of the IPv4 listing may come back
        // with the link-local IPv6 address, which the nearby list drops, and
        // the send would stay hidden until the next resolution.
        avahi_service_resolver_new(client, interface, protocol, name.c_str(), kServiceType, domain.c_str(), protocol,
                                   static_cast<AvahiLookupFlags>(0), resolve_callback, this);
    }

    // NOLINTNEXTLINE(readability-function-size): Avahi sets the parameters
    static void browse_callback(AvahiServiceBrowser* browser, AvahiIfIndex interface, AvahiProtocol protocol,
                                AvahiBrowserEvent event, const char* name, const char* type, const char* domain,
                                AvahiLookupResultFlags, void* self_pointer) {
        auto* self = static_cast<AvahiDiscovery*>(self_pointer);
        if (name == nullptr || type == nullptr || domain == nullptr) return;
        const BrowsedKey key{interface, protocol, name, domain};
        // Browser events other than NEW and REMOVE change nothing. One service seen on two
        // interfaces or both families is two keys.
        if (event == AVAHI_BROWSER_NEW) {
            self->browsed_.insert(key);
            self->resolve(avahi_service_browser_get_client(browser), key);
        } else if (event == AVAHI_BROWSER_REMOVE) {
            self->browsed_.erase(key);
            // Gone from every interface: the entries of exactly this service go.
            const bool elsewhere = std::ranges::any_of(
                self->browsed_, [&](const BrowsedKey& other) { return std::get<2>(other) == name; });
            // Example: "Desk" browsed over IPv4 and IPv6; removing the IPv6 key leaves the IPv4
            // one, so the entries stay until the last key goes or they expire.
            if (!elsewhere) self->list_.removed(name);
        }
    }

    // NOLINTNEXTLINE(readability-function-size): Avahi sets the parameters
    static void resolve_callback(AvahiServiceResolver* resolver, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event,
                                 const char* name, const char*, const char*, const char*, const AvahiAddress* address,
                                 std::uint16_t port, AvahiStringList* txt, AvahiLookupResultFlags, void* self_pointer) {
        // A failed resolution adds nothing. One answer carries one address, so it adds or
        // refreshes at most one entry.
        auto* self = static_cast<AvahiDiscovery*>(self_pointer);
        if (event == AVAHI_RESOLVER_FOUND && name != nullptr && address != nullptr) {
            ResolvedService service;
            service.service = name;
            service.txt_name = txt_value(txt, "name");
            service.txt_mode = txt_value(txt, "mode");
            if (const auto ip = ip_from(*address)) service.addresses.push_back(*ip);
            service.port = port;
            self->list_.resolved(service, Clock::now());
        }
        avahi_service_resolver_free(resolver);
    }

    // Everything but list_ is touched on the poll thread or under its lock; list_ has its own
    // mutex for snapshot calls from the window.
    AvahiThreadedPoll* poll_ = nullptr;
    AvahiClient* client_ = nullptr;
    AvahiServiceBrowser* browser_ = nullptr;
    AvahiEntryGroup* group_ = nullptr;
    AvahiTimeout* refresh_ = nullptr;
    std::set<BrowsedKey> browsed_;
    std::optional<Advert> wanted_;
    std::string instance_;
    std::atomic<bool> advertising_ = false;
    NearbyList list_;

    // What the window shows once: said when the daemon is missing, said
    // again after it came back and went away.
    LatestSlot<std::string> notice_;
    std::atomic<bool> said_unavailable_ = false;
};

}  // namespace

std::unique_ptr<Discovery> start_avahi_discovery() {
    auto discovery = std::make_unique<AvahiDiscovery>();
    if (!discovery->start()) return nullptr;
    return discovery;
}

}  // namespace glint::nearby
