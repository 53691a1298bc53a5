#include "core/json.h"

#include <set>
#include <string>
#include <vector>

namespace tovra::json {
namespace {

// Watches the parse events and flags an object that repeats a key.
class DuplicateKeyWatcher {
 public:
  bool on_event(int depth, nlohmann::ordered_json::parse_event_t event, Json& parsed) {
    using E = nlohmann::ordered_json::parse_event_t;
    switch (event) {
      case E::object_start:
        keys_.resize(static_cast<std::size_t>(depth) + 2);
        keys_[static_cast<std::size_t>(depth) + 1].clear();
        break;
      case E::key: {
        auto& level = keys_[static_cast<std::size_t>(depth)];
        if (!level.insert(parsed.get<std::string>()).second) duplicate_ = true;
        break;
      }
      default:
        break;
    }
    return true;
  }
  bool duplicate() const { return duplicate_; }

 private:
  std::vector<std::set<std::string>> keys_{2};
  bool duplicate_ = false;
};

}  // namespace

std::optional<Json> parse_strict(std::string_view text, bool reject_duplicates) {
  DuplicateKeyWatcher watcher;
  Json::parser_callback_t cb = nullptr;
  if (reject_duplicates) {
    cb = [&watcher](int depth, Json::parse_event_t ev, Json& parsed) {
      return watcher.on_event(depth, ev, parsed);
    };
  }
  Json out = Json::parse(text.begin(), text.end(), cb, /*allow_exceptions=*/false);
  if (out.is_discarded()) return std::nullopt;
  if (watcher.duplicate()) return std::nullopt;
  return out;
}

std::optional<Json> parse(std::string_view text) {
  Json out = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (out.is_discarded()) return std::nullopt;
  return out;
}

std::string dump(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::optional<std::string> get_string(const Json& obj, const char* key) {
  if (!obj.is_object()) return std::nullopt;
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::optional<bool> get_bool(const Json& obj, const char* key) {
  if (!obj.is_object()) return std::nullopt;
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_boolean()) return std::nullopt;
  return it->get<bool>();
}

std::optional<std::int64_t> get_int(const Json& obj, const char* key) {
  if (!obj.is_object()) return std::nullopt;
  auto it = obj.find(key);
  if (it == obj.end()) return std::nullopt;
  if (it->is_number_unsigned()) {
    auto v = it->get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<std::int64_t>(v);
  }
  if (it->is_number_integer()) return it->get<std::int64_t>();
  if (it->is_number_float()) {
    double d = it->get<double>();
    if (d >= -9.2e18 && d <= 9.2e18 && d == static_cast<double>(static_cast<std::int64_t>(d)))
      return static_cast<std::int64_t>(d);
  }
  return std::nullopt;
}

}  // namespace tovra::json
