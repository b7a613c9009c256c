/*
 * Wrappers over libsodium: zeroing the compiler cannot drop, and comparison whose time does not
 * depend on contents.
 */
#include "glint/wifi/secret.hpp"

#include <sodium.h>

namespace glint::wifi {

void wipe(void* data, std::size_t size) { sodium_memzero(data, size); }

bool equal_in_constant_time(const std::uint8_t* a, const std::uint8_t* b, std::size_t size) {
    return sodium_memcmp(a, b, size) == 0;
}

}  // namespace glint::wifi
