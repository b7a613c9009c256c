#include "glint/pack/fingerprint.hpp"

#include <array>
#include <cstdint>
#include <string_view>

#include "glint/base/byte_order.hpp"
#include "glint/base/hash.hpp"

namespace glint::pack {

namespace {

// Derive-key mode keeps the fingerprint apart from every other digest the
// system makes of the same bytes (the payload's own digest included).
constexpr std::string_view kFingerprintContext = "Glintpost 2026-01 pack fingerprint";

// Every field is written with its length first, so no two manifests give the
// same bytes (a name cannot run into the next path).
class FieldWriter {
public:
    void number(std::uint64_t value) {
        std::array<std::uint8_t, 8> bytes{};
        byte_order::store_le(bytes.data(), value, bytes.size());
        out_.insert(out_.end(), bytes.begin(), bytes.end());
    }
    void text(std::string_view value) {
        number(value.size());
        out_.insert(out_.end(), value.begin(), value.end());
    }
    ByteView bytes() const { return out_; }

private:
    Bytes out_;
};

}  // namespace

std::string pack_fingerprint(const Manifest& manifest) {
    FieldWriter fields;
    fields.text(payload_kind_name(manifest.kind));
    fields.number(manifest.name ? 1 : 0);
    if (manifest.name) fields.text(*manifest.name);
    fields.number(manifest.uncompressed_len);
    fields.text(manifest.hash_blake3);
    fields.number(manifest.entries.size());
    for (const PackEntry& entry : manifest.entries) {
        fields.text(entry.path);
        fields.number(entry.size);
        fields.number(entry.offset);
    }
    return to_hex(blake3_derive_key(kFingerprintContext, fields.bytes()));
}

}  // namespace glint::pack
