// The settings record as text: defaults, presets, the pretty-printed file and
// its strict reader. Nothing here touches the disk or a lock.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "settings/settings.h"
#include "settings/settings_fields.h"

namespace tovra {
namespace {

std::string quoted(const std::string& s) {
  // Invalid UTF-8 cannot come from a parsed file, but a page could hand us
  // any bytes; replacing them keeps the file loadable instead of throwing.
  return json::Json(s).dump(-1, ' ', false, json::Json::error_handler_t::replace);
}

void append_list(std::string& out, const std::vector<std::string>& items) {
  if (items.empty()) {
    out += "[]";
    return;
  }
  out += "[\n";
  for (std::size_t i = 0; i < items.size(); ++i) {
    out += "    ";
    out += quoted(items[i]);
    if (i + 1 < items.size()) out += ',';
    out += '\n';
  }
  out += "  ]";
}

// A u32 as the file allows it: a non-negative integer up to 2^32-1. A float
// token with an integral value ("60.0", "1e3") is accepted as that integer.
std::optional<std::uint32_t> file_u32(const json::Json& v) {
  if (v.is_number_unsigned()) {
    std::uint64_t n = v.get<std::uint64_t>();
    if (n > 0xFFFFFFFFull) return std::nullopt;
    return static_cast<std::uint32_t>(n);
  }
  if (v.is_number_integer()) {  // nlohmann keeps non-negative integers unsigned
    std::int64_t n = v.get<std::int64_t>();
    if (n < 0 || n > 0xFFFFFFFFll) return std::nullopt;
    return static_cast<std::uint32_t>(n);
  }
  if (v.is_number_float()) {
    double d = v.get<double>();
    if (!std::isfinite(d) || d != std::floor(d) || d < 0 || d > 4294967295.0) return std::nullopt;
    return static_cast<std::uint32_t>(d);
  }
  return std::nullopt;
}

bool read_field(const Field& f, const json::Json& v, Settings& s) {
  switch (f.kind) {
    case FieldKind::kText:
      if (!v.is_string()) return false;
      s.*f.text = v.get<std::string>();
      return true;
    case FieldKind::kBool:
      if (!v.is_boolean()) return false;
      s.*f.flag = v.get<bool>();
      return true;
    case FieldKind::kU32: {
      auto n = file_u32(v);
      if (!n) return false;
      s.*f.number = *n;
      return true;
    }
    case FieldKind::kList: {
      if (!v.is_array()) return false;
      std::vector<std::string> items;
      items.reserve(v.size());
      for (const auto& item : v) {
        if (!item.is_string()) return false;
        items.push_back(item.get<std::string>());
      }
      s.*f.list = std::move(items);
      return true;
    }
  }
  return false;
}

}  // namespace

Settings default_settings() {
  Settings s;
  apply_preset(s, "balanced");
  return s;
}

void apply_preset(Settings& s, std::string_view name) {
  struct Values {
    const char* name;
    std::uint32_t sleep_after_s, unload_after_min, ram_cap_mb, cpu_cap;
    bool low_priority, eco_mode;
  };
  static constexpr Values kSaver{"saver", 0, 10, 800, 50, true, true};
  static constexpr Values kBalanced{"balanced", 60, 30, 1500, 100, false, false};
  static constexpr Values kPerformance{"performance", 600, 0, 0, 100, false, false};
  const Values& p = name == "saver" ? kSaver : name == "performance" ? kPerformance : kBalanced;
  s.suspend_tabs = true;
  s.sleep_after_s = p.sleep_after_s;
  s.unload_after_min = p.unload_after_min;
  s.ram_cap_mb = p.ram_cap_mb;
  s.cpu_cap = p.cpu_cap;
  s.low_priority = p.low_priority;
  s.eco_mode = p.eco_mode;
  s.share_processes = false;
  s.preset = p.name;
}

std::string serialize_settings(const Settings& s) {
  std::string out = "{\n";
  const auto& fields = settings_fields();
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const Field& f = fields[i];
    out += "  \"";
    out += f.key;
    out += "\": ";
    switch (f.kind) {
      case FieldKind::kText:
        out += quoted(s.*f.text);
        break;
      case FieldKind::kBool:
        out += (s.*f.flag) ? "true" : "false";
        break;
      case FieldKind::kU32:
        out += std::to_string(s.*f.number);
        break;
      case FieldKind::kList:
        append_list(out, s.*f.list);
        break;
    }
    if (i + 1 < fields.size()) out += ',';
    out += '\n';
  }
  out += '}';
  return out;
}

std::optional<Settings> parse_settings(std::string_view text) {
  auto doc = json::parse_strict(text);
  if (!doc || !doc->is_object()) return std::nullopt;
  Settings s = default_settings();
  for (auto it = doc->begin(); it != doc->end(); ++it) {
    const Field* f = find_field(it.key());
    if (f == nullptr) continue;
    if (!read_field(*f, it.value(), s)) return std::nullopt;
  }
  return s;
}

}  // namespace tovra
