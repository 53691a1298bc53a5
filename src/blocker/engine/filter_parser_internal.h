#pragma once
// Shared by the filter parser's translation units; not part of its interface.
#include <string_view>

#include "blocker/engine/filter_parser.h"

namespace tovra::blocker::parser_internal {

inline bool starts_with(std::string_view s, std::string_view p) {
  return s.substr(0, p.size()) == p;
}

inline char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// Reads a line that is neither ignored nor cosmetic as a request rule.
// REQUIRES: `line` is trimmed and not empty.
LineKind parse_network(std::string_view line, NetworkRule& r);

}  // namespace tovra::blocker::parser_internal
