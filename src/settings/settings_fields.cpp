#include "settings/settings_fields.h"

namespace tovra {
namespace {

constexpr Field field(const char* key, std::string Settings::*m) {
  return {key, FieldKind::kText, m};
}
constexpr Field field(const char* key, bool Settings::*m) {
  return {key, FieldKind::kBool, nullptr, m};
}
constexpr Field field(const char* key, std::uint32_t Settings::*m) {
  return {key, FieldKind::kU32, nullptr, nullptr, m};
}
constexpr Field field(const char* key, std::vector<std::string> Settings::*m) {
  return {key, FieldKind::kList, nullptr, nullptr, nullptr, m};
}

#define TOVRA_FIELD_ROW(type, name, def, publish, rule) field(#name, &Settings::name),
constexpr std::array<Field, kSettingsFieldCount> kFields = {TOVRA_SETTINGS_FIELDS(TOVRA_FIELD_ROW)};
#undef TOVRA_FIELD_ROW

}  // namespace

const std::array<Field, kSettingsFieldCount>& settings_fields() { return kFields; }

const Field* find_field(std::string_view key) {
  for (const Field& f : settings_fields()) {
    if (key == f.key) return &f;
  }
  return nullptr;
}

}  // namespace tovra
