// unpack_to_dir with fuzzed entries: the input is a manifest text and a
// payload, made into a pack with the right digest, so that the entries'
// paths, sizes and offsets are what gets explored. Each run unpacks into a
// fresh temporary folder and checks that nothing appeared beside it.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "glint/base/hash.hpp"
#include "glint/pack/manifest_json.hpp"
#include "glint/pack/unpack.hpp"

namespace {

using namespace glint;
namespace fs = std::filesystem;

// Input: two bytes of manifest length, the manifest text, then the payload.
std::optional<Bytes> pack_from_input(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return std::nullopt;
    const std::size_t manifest_len = std::min<std::size_t>(data[0] | data[1] << 8, size - 2);
    const std::string_view text(reinterpret_cast<const char*>(data + 2), manifest_len);
    const ByteView payload(data + 2 + manifest_len, size - 2 - manifest_len);
    auto manifest = pack::manifest_from_json(text);
    if (!manifest) return std::nullopt;
    manifest->uncompressed_len = manifest->payload_len = payload.size();
    manifest->codec = pack::Codec::None;
    manifest->hash_blake3 = to_hex(blake3(payload));
    auto json = pack::manifest_to_json(*manifest);
    if (!json) return std::nullopt;
    Bytes pack = {'G', 'P', 'P', 'K', 1, 0, 0, 0};
    for (int i = 0; i < 4; ++i) pack.push_back(static_cast<std::uint8_t>(json->size() >> (8 * i)));
    pack.insert(pack.end(), json->begin(), json->end());
    pack.insert(pack.end(), payload.begin(), payload.end());
    return pack;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto pack = pack_from_input(data, size);
    if (!pack) return 0;
    std::string pattern = (fs::temp_directory_path() / "glint-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return 0;
    const fs::path root = pattern;
    (void)pack::unpack_to_dir(*pack, root / "dest");
    // Only the destination may exist beside where it was put.
    for (const auto& item : fs::directory_iterator(root))
        if (item.path().filename() != "dest") __builtin_trap();
    std::error_code ignored;
    fs::remove_all(root, ignored);
    return 0;
}
