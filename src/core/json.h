#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace tovra::json {

using Json = nlohmann::ordered_json;

// Parses one JSON value followed only by white space. Nothing when the text
// is not JSON, when anything else trails it, or — with `reject_duplicates` —
// when any object in it names a key twice (nlohmann keeps the last silently).
std::optional<Json> parse_strict(std::string_view text, bool reject_duplicates = true);

// Lenient parse for messages: nothing on bad JSON, never throws.
std::optional<Json> parse(std::string_view text);

// Compact serialisation, keys in insertion order, invalid UTF-8 replaced.
std::string dump(const Json& value);

// Member accessors with the message rules: a member of another type counts as missing.
std::optional<std::string> get_string(const Json& obj, const char* key);
std::optional<bool> get_bool(const Json& obj, const char* key);
// A JSON number that is an integer (or a float with an integral value) within int64.
std::optional<std::int64_t> get_int(const Json& obj, const char* key);

}  // namespace tovra::json
