#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "settings/settings.h"

// The one table of settings.json keys, in file order, shared by the writer
// and the reader so the two can never disagree about a key or its type.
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

inline constexpr std::size_t kSettingsFieldCount = 37;

const std::array<Field, kSettingsFieldCount>& settings_fields();

// Nothing for a key that is not in the table (exact, case-sensitive).
const Field* find_field(std::string_view key);

}  // namespace tovra
