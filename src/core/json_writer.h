#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// Appends JSON text straight into a string, for the large texts written on
// the loop thread (record files, the library document), where a tree of
// nlohmann values costs several times more.
namespace tovra::json_writer {

// A JSON string literal; invalid UTF-8 becomes U+FFFD, as json::dump does.
void append_string(std::string& out, std::string_view text);

inline void append_uint(std::string& out, std::uint64_t v) { out += std::to_string(v); }

// `"key":` with a leading comma unless it is the first member.
inline void append_key(std::string& out, std::string_view key, bool& first) {
  if (!first) out += ',';
  first = false;
  append_string(out, key);
  out += ':';
}

}  // namespace tovra::json_writer
