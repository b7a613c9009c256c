/*
 * Converts a Manifest to JSON and back. manifest_to_json uses an ordered document so keys come out
 * in a fixed order, and it leaves out `name`, an entry's `mode` and `mtime`, and `empty_folders`
 * when they are absent. manifest_from_json feeds nlohmann's SAX parser into ManifestReader, which
 * never builds a document. The reader holds a Slot naming what the next value fills, a stack of
 * ObjectKeys for the open manifest and entry objects, and a depth counter for values under unknown
 * keys. Any callback that returns false stops the parse and leaves a message, which
 * manifest_from_json turns into a json error.
 */
#include "glint/pack/manifest_json.hpp"

#include <array>
#include <set>
#include <span>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace glint::pack {

// nlohmann's exceptions and allocation failure are turned into errors rather than thrown on;
// dump() with no argument gives compact JSON.
Result<std::string> manifest_to_json(const Manifest& manifest) {
    try {
        nlohmann::ordered_json json;
        json["kind"] = payload_kind_name(manifest.kind);
        if (manifest.name) json["name"] = *manifest.name;
        json["uncompressed_len"] = manifest.uncompressed_len;
        json["payload_len"] = manifest.payload_len;
        json["codec"] = codec_name(manifest.codec);
        json["hash_blake3"] = manifest.hash_blake3;
        auto entries = nlohmann::ordered_json::array();
        for (const PackEntry& e : manifest.entries) {
            nlohmann::ordered_json entry;
            entry["path"] = e.path;
            entry["size"] = e.size;
            entry["offset"] = e.offset;
            if (e.mode) entry["mode"] = *e.mode;
            if (e.mtime) entry["mtime"] = *e.mtime;
            entries.push_back(std::move(entry));
        }
        json["entries"] = std::move(entries);
        // Omitted when empty; the reader treats the key as optional.
        if (!manifest.empty_folders.empty()) json["empty_folders"] = manifest.empty_folders;
        return json.dump();
    } catch (const nlohmann::json::exception& e) {
        return fail(CoreError::json(e.what()));
    } catch (const std::bad_alloc&) {
        return fail(CoreError::out_of_memory());
    }
}

namespace {

using Json = nlohmann::json;

// Which value the parser expects next.
enum class Slot {
    // The manifest object at the root, or the manifest awaiting its next key; take_slot falls back
    // to it after each single value.
    Top,
    Ignored,  // the value of an unknown key
    Kind,
    Name,
    UncompressedLen,
    PayloadLen,
    Codec,
    Hash,
    Entries,
    EntryItem,  // an element of `entries`
    EntryPath,
    EntrySize,
    EntryOffset,
    EntryMode,
    EntryMtime,
    EmptyFolders,
    EmptyFolderItem,  // an element of `empty_folders`
};

// Parallel tables: index i of kManifestKeys leads to kManifestSlots[i] and to bit i of
// ObjectKeys::known, so the order must match in both and in kRequiredManifestKeys.
constexpr std::array<std::string_view, 8> kManifestKeys = {"kind",  "name",        "uncompressed_len", "payload_len",
                                                           "codec", "hash_blake3", "entries",          "empty_folders"};
constexpr std::array<Slot, 8> kManifestSlots = {Slot::Kind,  Slot::Name, Slot::UncompressedLen, Slot::PayloadLen,
                                                Slot::Codec, Slot::Hash, Slot::Entries,         Slot::EmptyFolders};
// Required: every key but `name` and `empty_folders`.
constexpr unsigned kRequiredManifestKeys = ~((1U << 1) | (1U << 7));
constexpr std::array<std::string_view, 5> kEntryKeys = {"path", "size", "offset", "mode", "mtime"};
constexpr std::array<Slot, 5> kEntrySlots = {Slot::EntryPath, Slot::EntrySize, Slot::EntryOffset, Slot::EntryMode,
                                             Slot::EntryMtime};
// Required: `path`, `size` and `offset`.
constexpr unsigned kRequiredEntryKeys = 0b111;

// Keys seen in one object, to refuse repeated keys.
struct ObjectKeys {
    // Bit i is set once key i of the matching table has been read.
    unsigned known = 0;  // bit per known key
    // Unknown keys are kept by name so a repeat of one is also refused.
    std::set<std::string> unknown;
};

// Reads the manifest straight from parser events, without building a
// document: unknown values are skipped, repeated keys are refused.
class ManifestReader : public nlohmann::json_sax<Json> {
public:
    bool null() override {
        // A null name reads as an absent one.
        if (skip_depth_ == 0 && slot_ == Slot::Name) {
            slot_ = Slot::Top;
            manifest_.name.reset();
            return true;
        }
        return scalar("null");
    }
    bool boolean(bool) override { return scalar("a boolean"); }
    // The parser reports non-negative integers through number_unsigned, so only a negative integer
    // arrives here, and it is refused wherever it appears.
    bool number_integer(number_integer_t) override { return scalar("a negative integer"); }
    bool number_float(number_float_t, const string_t&) override { return scalar("a floating-point number"); }
    bool binary(binary_t&) override { return scalar("binary data"); }

    bool number_unsigned(number_unsigned_t value) override {
        // Inside an ignored value every event is swallowed until skip_depth_ returns to zero.
        if (skip_depth_ > 0) return true;
        const Slot slot = take_slot();
        switch (slot) {
            case Slot::Ignored: return true;
            case Slot::UncompressedLen: manifest_.uncompressed_len = value; return true;
            case Slot::PayloadLen: manifest_.payload_len = value; return true;
            // entries.back() exists here: the entry slots are set only by key() inside an entry
            // object, and start_object appended that entry when it opened.
            case Slot::EntrySize: manifest_.entries.back().size = value; return true;
            case Slot::EntryOffset: manifest_.entries.back().offset = value; return true;
            case Slot::EntryMode:
                // Only permission bits: a set-user-ID, set-group-ID or sticky
                // bit, or a file type, is refused rather than dropped.
                if (value > kMaxEntryMode) return error(fmt::format("`mode` {:o} is not permission bits", value));
                manifest_.entries.back().mode = static_cast<std::uint32_t>(value);
                return true;
            case Slot::EntryMtime:
                if (value > kMaxEntryMtime) return error(fmt::format("`mtime` {} is past the year 9999", value));
                manifest_.entries.back().mtime = value;
                return true;
            default: return wrong_type("an unsigned integer", slot);
        }
    }

    bool string(string_t& value) override {
        if (skip_depth_ > 0) return true;
        const Slot slot = take_slot();
        switch (slot) {
            case Slot::Ignored: return true;
            case Slot::Kind: {
                const auto kind = payload_kind_from_name(value);
                if (!kind) return error(fmt::format("unknown variant `{}` for `kind`", value));
                manifest_.kind = *kind;
                return true;
            }
            case Slot::Name: manifest_.name = std::move(value); return true;
            case Slot::Codec:
                if (value == "none") manifest_.codec = Codec::None;
                else if (value == "zstd") manifest_.codec = Codec::Zstd;
                else return error(fmt::format("unknown variant `{}` for `codec`", value));
                return true;
            case Slot::Hash: manifest_.hash_blake3 = std::move(value); return true;
            case Slot::EntryPath: manifest_.entries.back().path = std::move(value); return true;
            case Slot::EmptyFolderItem: return empty_folder(value);
            default: return wrong_type("a string", slot);
        }
    }

    // Objects are welcome only as the root, as an entry, or under an unknown key; a root that is
    // not an object fails with "expected a manifest object".
    bool start_object(std::size_t) override {
        // Nested objects and arrays under an ignored value only move the depth.
        if (skip_depth_ > 0) return ++skip_depth_, true;
        const Slot slot = take_slot();
        switch (slot) {
            case Slot::Top: open_.push_back({}); return true;
            // From depth 1 every event is swallowed until the matching close brings it back to 0.
            case Slot::Ignored: skip_depth_ = 1; return true;
            case Slot::EntryItem:
                // The entry is appended before its keys arrive, so the value handlers can write
                // straight into entries.back().
                manifest_.entries.emplace_back();
                open_.push_back({});
                return true;
            default: return wrong_type("an object", slot);
        }
    }

    bool key(string_t& key) override {
        if (skip_depth_ > 0) return true;
        // One open object means the manifest itself, two mean an entry inside `entries`.
        const bool in_entry = open_.size() == 2;
        const auto& keys =
            in_entry ? std::span<const std::string_view>(kEntryKeys) : std::span<const std::string_view>(kManifestKeys);
        ObjectKeys& seen = open_.back();
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (keys[i] != key) continue;
            // A known key read twice in the same object is refused, found by its bit in `known`.
            if (seen.known & (1u << i)) return error(fmt::format("duplicate field `{}`", key));
            seen.known |= 1u << i;
            slot_ = in_entry ? kEntrySlots[i] : kManifestSlots[i];
            return true;
        }
        // Unknown keys are accepted once each, and their value is skipped through the Ignored
        // slot.
        if (!seen.unknown.insert(key).second) return error(fmt::format("duplicate field `{}`", key));
        slot_ = Slot::Ignored;
        return true;
    }

    bool end_object() override {
        if (skip_depth_ > 0) return --skip_depth_, true;
        const bool in_entry = open_.size() == 2;
        const ObjectKeys seen = std::move(open_.back());
        open_.pop_back();
        if (in_entry) {
            // After an entry closes, the next element of `entries` must be another entry.
            slot_ = Slot::EntryItem;
            // Each object's required keys are checked when it closes, so a missing field is
            // reported against the object it belongs to.
            return require_all(seen, kEntryKeys, kRequiredEntryKeys);
        }
        return require_all(seen, kManifestKeys, kRequiredManifestKeys);
    }

    bool start_array(std::size_t) override {
        if (skip_depth_ > 0) return ++skip_depth_, true;
        const Slot slot = take_slot();
        switch (slot) {
            case Slot::Ignored: skip_depth_ = 1; return true;
            // EntryItem and EmptyFolderItem survive take_slot, so every element of the array
            // passes through them; a non-object element of `entries` fails with "expected an entry
            // object".
            case Slot::Entries: slot_ = Slot::EntryItem; return true;
            case Slot::EmptyFolders: slot_ = Slot::EmptyFolderItem; return true;
            default: return wrong_type("an array", slot);
        }
    }

    bool end_array() override {
        if (skip_depth_ > 0) return --skip_depth_, true;
        // Both arrays sit directly in the manifest object, so closing either one returns to it.
        slot_ = Slot::Top;  // back in the manifest object, awaiting a key
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
        // A message set earlier by error() is kept in preference to the parser's own.
        if (message_.empty()) message_ = ex.what();
        return false;
    }

    const std::string& message() const { return message_; }
    Manifest take() { return std::move(manifest_); }

private:
    // Reads and clears the slot in one step, so a value fills its field once and the next value
    // must come after a new key.
    Slot take_slot() {
        const Slot slot = slot_;
        // Elements of `entries` and `empty_folders` keep coming until the array closes.
        if (slot != Slot::EntryItem && slot != Slot::EmptyFolderItem) slot_ = Slot::Top;
        return slot;
    }

    bool scalar(std::string_view what) {
        if (skip_depth_ > 0) return true;
        const Slot slot = take_slot();
        if (slot == Slot::Ignored) return true;
        return wrong_type(what, slot);
    }

    bool wrong_type(std::string_view what, Slot slot) {
        return error(fmt::format("invalid type: {}, expected {}", what, expected_text(slot)));
    }

    // The default covers the string fields: kind, name, codec, hash_blake3 and path.
    static std::string_view expected_text(Slot slot) {
        switch (slot) {
            case Slot::Top: return "a manifest object";
            case Slot::UncompressedLen:
            case Slot::PayloadLen:
            case Slot::EntrySize:
            case Slot::EntryOffset:
            case Slot::EntryMode:
            case Slot::EntryMtime: return "an unsigned 64-bit integer";
            case Slot::Entries: return "an array of entries";
            case Slot::EntryItem: return "an entry object";
            case Slot::EmptyFolders: return "an array of folder paths";
            case Slot::EmptyFolderItem: return "a folder path";
            default: return "a string";
        }
    }

    // Walks the keys in table order, so when several are missing the first one in that order is
    // named.
    template <std::size_t N>
    bool require_all(const ObjectKeys& seen, const std::array<std::string_view, N>& keys, unsigned required) {
        for (std::size_t i = 0; i < N; ++i) {
            if ((required & (1u << i)) && !(seen.known & (1u << i)))
                return error(fmt::format("missing field `{}`", keys[i]));
        }
        return true;
    }

    // An element of `empty_folders`: a path that stays below the destination,
    // kept normalised, and no more of them than kMaxEmptyFolders.
    bool empty_folder(const std::string& value) {
        // The count is checked before the path, so the limit holds even when later paths would be
        // refused.
        if (manifest_.empty_folders.size() >= kMaxEmptyFolders)
            return error(fmt::format("more than {} empty folders", kMaxEmptyFolders));
        // The path is stored in its normalised form, not as written.
        auto path = safe_relative_path(value);
        if (!path) return error(fmt::format("empty folder: {}", path.error().message()));
        manifest_.empty_folders.push_back(std::move(*path));
        return true;
    }

    bool error(std::string message) {
        message_ = std::move(message);
        return false;
    }

    Manifest manifest_;
    // Holds one element while the manifest is open and two while an entry is open; key() and
    // end_object() tell the two apart by its size.
    std::vector<ObjectKeys> open_;  // the manifest object, then an entry object
    Slot slot_ = Slot::Top;
    // Zero outside ignored values; otherwise the nesting depth inside the value being skipped.
    std::size_t skip_depth_ = 0;
    std::string message_;
};

}  // namespace

Result<Manifest> manifest_from_json(std::string_view json) {
    ManifestReader reader;
    bool ok = false;
    try {
        // The final argument asks for a strict parse, so text after the JSON value is an error.
        ok = Json::sax_parse(json.begin(), json.end(), &reader, nlohmann::json::input_format_t::json, true);
    } catch (const std::bad_alloc&) {
        return fail(CoreError::out_of_memory());
    }
    // The fallback covers a parse stopped without any message having been set.
    if (!ok) return fail(CoreError::json(reader.message().empty() ? "invalid manifest" : reader.message()));
    return reader.take();
}

}  // namespace glint::pack
