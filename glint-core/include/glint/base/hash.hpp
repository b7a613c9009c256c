#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "glint/base/bytes.hpp"

namespace glint {

using Digest = std::array<std::uint8_t, 32>;

// BLAKE3 of a byte string.
Digest blake3(ByteView data);
// BLAKE3 in keyed-hash mode.
Digest blake3_keyed(const Digest& key, ByteView data);
// BLAKE3 in derive-key mode with a context string.
Digest blake3_derive_key(std::string_view context, ByteView key_material);

// Incremental BLAKE3, for hashing data that arrives in pieces.
class Blake3Hasher {
public:
    Blake3Hasher();
    ~Blake3Hasher();
    Blake3Hasher(const Blake3Hasher&) = delete;
    Blake3Hasher& operator=(const Blake3Hasher&) = delete;

    void update(ByteView data);
    Digest finalize() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Lower-case hexadecimal.
std::string to_hex(ByteView bytes);

}  // namespace glint
