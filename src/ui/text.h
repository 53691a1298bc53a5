#pragma once
#include <string>
#include <string_view>
#include <vector>

// Small UTF-8 helpers for typed text: white space and lower-casing beyond ASCII.
namespace tovra::text {

// Leading and trailing Unicode white space removed.
std::string_view trim(std::string_view s);

// Pieces between runs of Unicode white space; no empty pieces.
std::vector<std::string_view> split_words(std::string_view s);

// Appends `s` lower-cased to `out`. ASCII, Latin-1, Latin Extended-A, Greek
// and Cyrillic capitals are folded; other bytes are copied as they are.
void append_lower(std::string& out, std::string_view s);

inline std::string lower(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  append_lower(out, s);
  return out;
}

}  // namespace tovra::text
