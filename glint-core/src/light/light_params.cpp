/*
 * Maps an ECC level 0..3 to L, M, Q or H, and any higher level to '?'.
 */
#include "light/light_params.hpp"

namespace glint {

char ecc_letter(std::uint8_t level) {
    constexpr char kLetters[] = {'L', 'M', 'Q', 'H'};
    return level <= kEccH ? kLetters[level] : '?';
}

}  // namespace glint
