#pragma once

#include <string>

#include "glint/pack/pack.hpp"

namespace glint::pack {

// The fingerprint both ends show so people can check they hold the same
// item: a digest of what the pack delivers (its kind, name, every entry's
// path, size and place, the payload's length and digest). Two packs with the
// same bytes under other names differ; how the payload is stored (codec,
// stored length) does not count. 64 lowercase hexadecimal digits.
std::string pack_fingerprint(const Manifest& manifest);

}  // namespace glint::pack
