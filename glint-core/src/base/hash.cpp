#include "glint/base/hash.hpp"

#include <blake3.h>

#include <cstdint>

namespace glint {

namespace {

// The BLAKE3 C code picks its CPU kernels on first use and keeps the choice
// in a plain global, which two threads hashing for the first time would both
// write. One hash made under a thread-safe static makes that choice once,
// before any other hash runs.
void choose_kernels_once() {
    static const bool chosen = [] {
        blake3_hasher hasher;
        blake3_hasher_init(&hasher);
        std::uint8_t out[BLAKE3_OUT_LEN];
        blake3_hasher_finalize(&hasher, out, sizeof out);
        return true;
    }();
    (void)chosen;
}

}  // namespace

Digest blake3(ByteView data) {
    choose_kernels_once();
    blake3_hasher hasher;
    blake3_hasher_init(&hasher);
    blake3_hasher_update(&hasher, data.data(), data.size());
    Digest out;
    blake3_hasher_finalize(&hasher, out.data(), out.size());
    return out;
}

Digest blake3_keyed(const Digest& key, ByteView data) {
    choose_kernels_once();
    blake3_hasher hasher;
    blake3_hasher_init_keyed(&hasher, key.data());
    blake3_hasher_update(&hasher, data.data(), data.size());
    Digest out;
    blake3_hasher_finalize(&hasher, out.data(), out.size());
    return out;
}

Digest blake3_derive_key(std::string_view context, ByteView key_material) {
    choose_kernels_once();
    blake3_hasher hasher;
    blake3_hasher_init_derive_key_raw(&hasher, context.data(), context.size());
    blake3_hasher_update(&hasher, key_material.data(), key_material.size());
    Digest out;
    blake3_hasher_finalize(&hasher, out.data(), out.size());
    return out;
}

struct Blake3Hasher::State {
    blake3_hasher hasher;
};

Blake3Hasher::Blake3Hasher() : state_(std::make_unique<State>()) {
    choose_kernels_once();
    blake3_hasher_init(&state_->hasher);
}
Blake3Hasher::~Blake3Hasher() = default;
void Blake3Hasher::update(ByteView data) { blake3_hasher_update(&state_->hasher, data.data(), data.size()); }
Digest Blake3Hasher::finalize() const {
    Digest out;
    blake3_hasher_finalize(&state_->hasher, out.data(), out.size());
    return out;
}

std::string to_hex(ByteView bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 15]);
    }
    return out;
}

}  // namespace glint
