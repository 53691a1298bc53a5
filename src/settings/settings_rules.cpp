// The single validation point for a page's `set` message: each row of the
// settings list names its rule, and the rule's type decides which members it
// can be used on, so a rule on the wrong kind of field does not compile.
#include <algorithm>
#include <cmath>

#include "settings/settings_fields.h"

namespace tovra {
namespace {

// `flag` and `number` of a `set` message: anything that is not a JSON
// boolean is false; anything that is not a non-negative whole number is 0.
// Large numbers keep their low 32 bits, so the clamps below see them wrapped.
bool message_flag(const json::Json& v) { return v.is_boolean() && v.get<bool>(); }

std::uint32_t message_number(const json::Json& v) {
  if (v.is_number_unsigned()) return static_cast<std::uint32_t>(v.get<std::uint64_t>());
  if (v.is_number_integer()) {
    std::int64_t n = v.get<std::int64_t>();
    return n < 0 ? 0 : static_cast<std::uint32_t>(n);
  }
  if (v.is_number_float()) {
    double d = v.get<double>();
    if (!std::isfinite(d) || d < 0 || d != std::floor(d)) return 0;
    return static_cast<std::uint32_t>(std::fmod(d, 4294967296.0));
  }
  return 0;
}

const std::string* message_text(const json::Json& v) {
  return v.is_string() ? v.get_ptr<const std::string*>() : nullptr;
}

// Length of a Unicode White_Space character at the start / end of `s`, or 0.
std::size_t space_prefix(std::string_view s) {
  if (s.empty()) return 0;
  unsigned char c = static_cast<unsigned char>(s[0]);
  if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
  auto is = [&](std::string_view seq) { return s.substr(0, seq.size()) == seq; };
  if (is("\xC2\x85") || is("\xC2\xA0")) return 2;
  if (is("\xE1\x9A\x80") || is("\xE2\x80\xA8") || is("\xE2\x80\xA9") || is("\xE2\x80\xAF") ||
      is("\xE2\x81\x9F") || is("\xE3\x80\x80"))
    return 3;
  if (s.size() >= 3 && c == 0xE2 && static_cast<unsigned char>(s[1]) == 0x80) {
    unsigned char t = static_cast<unsigned char>(s[2]);
    if (t >= 0x80 && t <= 0x8A) return 3;  // U+2000..U+200A
  }
  return 0;
}

std::size_t space_suffix(std::string_view s) {
  for (std::size_t n : {std::size_t{1}, std::size_t{2}, std::size_t{3}}) {
    if (s.size() >= n && space_prefix(s.substr(s.size() - n)) == n) return n;
  }
  return 0;
}

std::string trim_space(std::string_view s) {
  while (std::size_t n = space_prefix(s)) s.remove_prefix(n);
  while (std::size_t n = space_suffix(s)) s.remove_suffix(n);
  return std::string(s);
}

bool is_hex_colour(const std::string& s) {
  if (s.size() != 7 || s[0] != '#') return false;
  return std::all_of(s.begin() + 1, s.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  });
}

// ---- The rules the list names ----

// A hand change to a governor value always leaves the preset "custom", even
// when the value itself did not change.
struct FlagRule {
  bool governor;
};
struct RangeRule {
  std::uint32_t min, max;
  bool zero_is_off;  // 0 is kept as "no limit" instead of being raised to `min`
  bool governor;
};
struct TextOrRule {
  const char* fallback;  // for anything that is not a string
};
struct ChoiceRule {
  const char* fallback;  // for anything but one of the choices
  const char* other_choices[2];
};
struct TrimmedRule {};     // surrounding white space dropped; "" for a non-string
struct HexColourRule {};   // "#rrggbb" in either case, else ""
struct PresetRule {};      // applies the named preset (see apply_preset)
struct IgnoredRule {};     // a page cannot change it through `set`

constexpr FlagRule plain_flag() { return {false}; }
constexpr FlagRule governor_flag() { return {true}; }
constexpr RangeRule governor_range(std::uint32_t min, std::uint32_t max) {
  return {min, max, false, true};
}
constexpr RangeRule governor_range_or_off(std::uint32_t min, std::uint32_t max) {
  return {min, max, true, true};
}
constexpr TextOrRule text_or(const char* fallback) { return {fallback}; }
constexpr ChoiceRule choice(const char* fallback, const char* a, const char* b = nullptr) {
  return {fallback, {a, b}};
}
constexpr TrimmedRule trimmed_or_empty() { return {}; }
constexpr HexColourRule hex_colour_or_empty() { return {}; }
constexpr PresetRule preset_name() { return {}; }
constexpr IgnoredRule ignored() { return {}; }

void mark_custom(Settings& s, bool governor) {
  if (governor) s.preset = "custom";
}

void set_value(FlagRule r, Settings& s, bool Settings::*m, const json::Json& v) {
  s.*m = message_flag(v);
  mark_custom(s, r.governor);
}

void set_value(RangeRule r, Settings& s, std::uint32_t Settings::*m, const json::Json& v) {
  const std::uint32_t n = message_number(v);
  s.*m = (r.zero_is_off && n == 0) ? 0 : std::clamp(n, r.min, r.max);
  mark_custom(s, r.governor);
}

void set_value(TextOrRule r, Settings& s, std::string Settings::*m, const json::Json& v) {
  const std::string* str = message_text(v);
  s.*m = str ? *str : r.fallback;
}

void set_value(ChoiceRule r, Settings& s, std::string Settings::*m, const json::Json& v) {
  const std::string* str = message_text(v);
  const bool listed = str && std::any_of(std::begin(r.other_choices), std::end(r.other_choices),
                                         [&](const char* c) { return c && *str == c; });
  s.*m = listed ? *str : r.fallback;
}

void set_value(TrimmedRule, Settings& s, std::string Settings::*m, const json::Json& v) {
  const std::string* str = message_text(v);
  s.*m = str ? trim_space(*str) : "";
}

void set_value(HexColourRule, Settings& s, std::string Settings::*m, const json::Json& v) {
  const std::string* str = message_text(v);
  s.*m = (str && is_hex_colour(*str)) ? *str : "";
}

void set_value(PresetRule, Settings& s, std::string Settings::*, const json::Json& v) {
  const std::string* str = message_text(v);
  apply_preset(s, str ? std::string_view(*str) : std::string_view("balanced"));
}

template <typename Member>
void set_value(IgnoredRule, Settings&, Member, const json::Json&) {}

}  // namespace

void set_field(Settings& s, std::string_view key, const json::Json& value) {
#define TOVRA_SET_ROW(type, name, def, publish, rule) \
  if (key == #name) return set_value(rule, s, &Settings::name, value);
  TOVRA_SETTINGS_FIELDS(TOVRA_SET_ROW)
#undef TOVRA_SET_ROW
  // Any other key ("", a different case) changes nothing.
}

}  // namespace tovra
