#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace glint::app {

// The JSON text as a document, or nothing when it is not JSON or when any
// object in it repeats a key: the parser alone keeps the last of repeated
// keys, so one file could mean one thing to us and another to a person
// reading it.
std::optional<nlohmann::json> parse_json_strictly(std::string_view text);

// Whether arrays and objects in the text open more than `limit` deep (counted
// outside strings, without parsing): each level costs the parser memory.
bool nests_deeper_than(std::string_view text, std::size_t limit);

// What a null value of a key that is not required stands for.
enum class NullValue { WrongType, Absent };

// Reads the keys of one JSON object into fields. A key that is required but
// missing, or a value of the wrong type or out of range, makes the record
// invalid (a field is left alone then, as it is for a missing key that is
// not required). A value that is not an object is an invalid record.
class JsonRecord {
public:
    explicit JsonRecord(const nlohmann::json& object, NullValue null_value = NullValue::WrongType);

    bool valid() const { return valid_; }

    void text(const char* key, std::string& out, bool required);
    void text(const char* key, std::optional<std::string>& out);
    void flag(const char* key, bool& out, bool required);
    void texts(const char* key, std::vector<std::string>& out, bool required,
               std::size_t most = std::numeric_limits<std::size_t>::max());

    template <typename Unsigned>
    void number(const char* key, Unsigned& out, bool required) {
        const nlohmann::json* value = find(key, required);
        if (value == nullptr) return;
        if (!value->is_number_unsigned() || value->get<std::uint64_t>() > std::numeric_limits<Unsigned>::max()) {
            valid_ = false;
            return;
        }
        out = static_cast<Unsigned>(value->get<std::uint64_t>());
    }

private:
    const nlohmann::json* find(const char* key, bool required);

    const nlohmann::json& object_;
    NullValue null_value_;
    bool valid_;
};

}  // namespace glint::app
