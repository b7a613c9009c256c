#pragma once

#include "glint/wifi/fast_session.hpp"
#include "loopback.hpp"

namespace glint::wifi::test {

inline SecretKey key_filled(std::uint8_t fill) {
    SecretKey key;
    key.bytes.fill(fill);
    return key;
}

// Two established sessions over one loopback connection, with fixed keys.
struct SessionPair {
    FastSession a;
    FastSession b;
};

inline SessionPair session_pair() {
    auto [x, y] = connected_pair();
    return {make_session(std::move(x), key_filled(1), key_filled(2)),
            make_session(std::move(y), key_filled(2), key_filled(1))};
}

}  // namespace glint::wifi::test
