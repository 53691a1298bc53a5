#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "settings/settings.h"

// The settings list as data, in file order, shared by the writer and the
// reader so the two can never disagree about a key or its type.
namespace tovra {

enum class FieldKind { kText, kBool, kU32, kList };

struct Field {
  const char* key;
  FieldKind kind;
  std::string Settings::*text = nullptr;
  bool Settings::*flag = nullptr;
  std::uint32_t Settings::*number = nullptr;
  std::vector<std::string> Settings::*list = nullptr;
};

#define TOVRA_SETTINGS_COUNT_ROW(type, key, def, publish, rule) +1
inline constexpr std::size_t kSettingsFieldCount = 0 TOVRA_SETTINGS_FIELDS(TOVRA_SETTINGS_COUNT_ROW);
#undef TOVRA_SETTINGS_COUNT_ROW

const std::array<Field, kSettingsFieldCount>& settings_fields();

// Nothing for a key that is not in the table (exact, case-sensitive).
const Field* find_field(std::string_view key);

// A page's `set` message: the key's rule from the settings list decides what
// `value` becomes (clamped, defaulted or ignored); an unknown key changes
// nothing. Does not touch the disk or a lock.
void set_field(Settings& s, std::string_view key, const json::Json& value);

}  // namespace tovra
