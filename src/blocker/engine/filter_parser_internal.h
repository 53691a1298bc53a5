#pragma once
// Shared by the filter parser's translation units; not part of its interface.
#include <cstdint>
#include <string_view>

#include "blocker/engine/filter_parser.h"
#include "core/split.h"

namespace tovra::blocker::parser_internal {

inline bool starts_with(std::string_view s, std::string_view p) {
  return s.substr(0, p.size()) == p;
}

inline char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

enum class Opt { kOk, kSkip, kUnsupported };

// What the options of one rule say beyond the rule's own fields.
struct OptionState {
  std::uint32_t pos = 0, neg = 0;
  bool non_network_type = false;  // popup, inline-script, ...
  bool redirect_blocks = false;   // $redirect (and its spellings): a block with a stand-in
};

// Reads one option ("~name=value") into the rule and the state.
Opt parse_option(std::string_view opt, NetworkRule& r, OptionState& st);

// Whether a piece of an option list starts like an option ("~name=...").
bool is_option_name(std::string_view s);

// Calls f(option) for each option of an option list. A value may hold commas
// (header=, replace=, ...): a piece that does not start like an option
// continues the value before it and is passed over.
template <typename F>
bool each_option(std::string_view options, F&& f) {
  bool prev_valued = false;
  return for_each_part(options, ',', [&](std::string_view opt) {
    if (!is_option_name(opt)) return prev_valued;
    prev_valued = opt.find('=') != std::string_view::npos;
    return static_cast<bool>(f(opt));
  });
}

// Reads a line that is neither ignored nor cosmetic as a request rule.
// REQUIRES: `line` is trimmed and not empty.
LineKind parse_network(std::string_view line, NetworkRule& r);

}  // namespace tovra::blocker::parser_internal
