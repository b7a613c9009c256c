// Handshake frames and the PIN handshake come from any device on the network
// before it has proved anything.
#include <cstddef>
#include <cstdint>

#include "glint/wifi/handshake.hpp"
#include "peer_stream.hpp"
#include "wifi/handshake_frame.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const glint::ByteView input(data, size);
    {
        auto pair = glint::fuzz::peer_stream();
        glint::fuzz::peer_says(pair, input);
        while (const auto frame = glint::wifi::read_handshake_frame(pair.ours)) {
            if (frame->size() > glint::wifi::kMaxHandshakeBody) __builtin_trap();
        }
    }
    for (const auto role : {glint::wifi::FastRole::Offer, glint::wifi::FastRole::Fetch}) {
        auto pair = glint::fuzz::peer_stream();
        glint::fuzz::peer_says(pair, input);
        // Without the PIN's keys no input can confirm.
        if (glint::wifi::handshake(std::move(pair.ours), "1234", role)) __builtin_trap();
    }
    return 0;
}
