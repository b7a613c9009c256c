// Transfer messages after the handshake: the fuzz input is a list of
// plaintexts (each after a 2-byte little-endian length) that the peer seals
// with the session keys, so the parsers behind the cipher are reached.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "glint/base/byte_order.hpp"
#include "glint/base/hash.hpp"
#include "glint/wifi/fast_session.hpp"
#include "glint/wifi/payload_source.hpp"
#include "glint/wifi/transfer.hpp"
#include "peer_stream.hpp"

namespace {

using namespace glint;

constexpr std::uint8_t kOfferType = 4;
constexpr std::uint64_t kMaxFuzzTotal = 1 << 20;

wifi::SecretKey key_of(std::uint8_t fill) {
    wifi::SecretKey key;
    key.bytes.fill(fill);
    return key;
}

// Seals every message of `input` from the peer's side, then closes it.
wifi::FastSession session_hearing(const std::uint8_t* data, std::size_t size) {
    auto pair = fuzz::peer_stream();
    auto peer = wifi::make_session(std::move(pair.theirs), key_of(1), key_of(2));
    std::size_t at = 0;
    while (at + 2 <= size) {
        const std::size_t length = std::min<std::size_t>(data[at] | data[at + 1] << 8, size - at - 2);
        Bytes message(data + at + 2, data + at + 2 + length);
        // The fetch side spools up to the offered total into a file; keep
        // that total small here so each run stays quick and the disk clean.
        if (message.size() >= 9 && message[0] == kOfferType) {
            const std::uint64_t total = byte_order::load_le(message.data() + 1, 8);
            byte_order::store_le(message.data() + 1, std::min<std::uint64_t>(total, kMaxFuzzTotal), 8);
        }
        if (!wifi::send_message(peer, message)) break;
        at += 2 + length;
    }
    ::shutdown(peer.socket.socket.get(), SHUT_WR);
    return wifi::make_session(std::move(pair.ours), key_of(2), key_of(1));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        auto session = session_hearing(data, size);
        std::optional<wifi::FetchProgress> kept;
        (void)wifi::fetch(session, kept, [](std::uint64_t done, std::uint64_t total) {
            if (done > total) __builtin_trap();
        });
    }
    {
        auto session = session_hearing(data, size);
        const Bytes payload(1000, 'p');
        (void)wifi::offer(session, *wifi::view_source(payload), blake3(payload),
                          [](std::uint64_t done, std::uint64_t total) {
                              if (done > total) __builtin_trap();
                          });
    }
    return 0;
}
