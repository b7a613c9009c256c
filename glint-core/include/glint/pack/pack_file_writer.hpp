#pragma once

#include <filesystem>

#include "glint/pack/pack_path.hpp"

namespace glint::pack {

// A PackMaker that writes the pack into `out` (an empty file open for
// writing) instead of memory: the files are read piece by piece, hashed as
// they pass and compressed as a stream, so memory does not grow with the
// payload. The pack is byte for byte what build_pack makes, except that a
// large payload's frame may be cut into blocks differently. A compressed
// payload waits in a spool file in `spool_folder` until its length is known.
// The BuiltPack it returns carries the manifest and no bytes.
PackMaker pack_into_file(int out, std::filesystem::path spool_folder);

}  // namespace glint::pack
