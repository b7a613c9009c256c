/*
 * Gives strict JSON reading for stored records: a quick depth scan, a parse that rejects a key
 * repeated within one object, and JsonRecord, which reads typed fields from one object. Any failed
 * read clears valid_, after which find returns null and every later read does nothing; a failed
 * read leaves its output as it was.
 */
#include "json_record.hpp"

#include <set>

namespace glint::app {

using Json = nlohmann::json;

// Counts brackets outside strings without parsing; a backslash skips the next character so an
// escaped quote does not end a string, and stray closers never take depth below zero. "[[1]]" with
// limit 1 reaches depth 2 and returns true.
bool nests_deeper_than(std::string_view text, std::size_t limit) {
    std::size_t depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\') ++i;
            else if (c == '"') in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return true;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return false;
}

std::optional<Json> parse_json_strictly(std::string_view text) {
    // One key set per open object, so the same key in sibling or nested objects is allowed, but
    // twice in one object is not.
    std::vector<std::set<std::string>> seen;  // the keys of each open object
    bool repeated = false;
    const Json::parser_callback_t watch = [&](int, Json::parse_event_t event, Json& parsed) {
        switch (event) {
            case Json::parse_event_t::object_start: seen.emplace_back(); break;
            case Json::parse_event_t::object_end:
                if (!seen.empty()) seen.pop_back();
                break;
            case Json::parse_event_t::key:
                if (!seen.empty() && !seen.back().insert(parsed.get<std::string>()).second) repeated = true;
                break;
            default: break;
        }
        // Returning true keeps every value; the callback only watches.
        return true;
    };
    // With exceptions off, bad JSON yields a discarded value instead of throwing.
    Json parsed = Json::parse(text.begin(), text.end(), watch, /*allow_exceptions=*/false);
    if (parsed.is_discarded() || repeated) return std::nullopt;
    return parsed;
}

JsonRecord::JsonRecord(const Json& object, NullValue null_value)
    : object_(object), null_value_(null_value), valid_(object.is_object()) {}

const Json* JsonRecord::find(const char* key, bool required) {
    if (!valid_) return nullptr;
    const auto it = object_.find(key);
    // An optional key holding null counts as missing when the record treats null as absent; a
    // required null is not excused, so it fails the caller's type check.
    const bool absent = it == object_.end() || (!required && null_value_ == NullValue::Absent && it->is_null());
    if (absent) {
        if (required) valid_ = false;
        return nullptr;
    }
    return &*it;
}

void JsonRecord::text(const char* key, std::string& out, bool required) {
    const Json* value = find(key, required);
    if (value == nullptr) return;
    if (!value->is_string()) {
        valid_ = false;
        return;
    }
    out = value->get<std::string>();
}

void JsonRecord::text(const char* key, std::optional<std::string>& out) {
    const Json* value = find(key, false);
    if (value == nullptr) return;
    if (!value->is_string()) {
        valid_ = false;
        return;
    }
    out = value->get<std::string>();
}

void JsonRecord::flag(const char* key, bool& out, bool required) {
    const Json* value = find(key, required);
    if (value == nullptr) return;
    if (!value->is_boolean()) {
        valid_ = false;
        return;
    }
    out = value->get<bool>();
}

void JsonRecord::texts(const char* key, std::vector<std::string>& out, bool required, std::size_t most) {
    const Json* value = find(key, required);
    if (value == nullptr) return;
    // Too many items or any non-string item invalidates the record and leaves out unchanged, since
    // items is built aside and moved in only at the end.
    if (!value->is_array() || value->size() > most) {
        valid_ = false;
        return;
    }
    std::vector<std::string> items;
    for (const Json& item : *value) {
        if (!item.is_string()) {
            valid_ = false;
            return;
        }
        items.push_back(item.get<std::string>());
    }
    out = std::move(items);
}

}  // namespace glint::app
