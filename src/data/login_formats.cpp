// The forms saved sign-ins take: their origin, the sealed file's JSON, and
// the CSV other browsers export.
#include <algorithm>
#include <array>

#include "core/internal_urls.h"
#include "core/json.h"
#include "core/url.h"
#include "data/password_store.h"

namespace tovra {
namespace {

using json::Json;

bool fits(std::string_view s) { return s.size() <= kLoginFieldMax; }

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

bool read_time(const Json& j, const char* key, std::uint64_t& out) {
  auto it = j.find(key);
  if (it == j.end()) return true;
  if (!it->is_number_unsigned()) return false;
  out = it->get<std::uint64_t>();
  return true;
}

std::optional<SavedLogin> login_from(const Json& j) {
  if (!j.is_object()) return std::nullopt;
  auto origin = json::get_string(j, "origin");
  auto user = j.contains("username") ? json::get_string(j, "username") : std::optional<std::string>("");
  auto pass = json::get_string(j, "password");
  if (!origin || !user || !pass || pass->empty() || !fits(*user) || !fits(*pass)) return std::nullopt;
  // An entry must name an origin as this program writes it, so a damaged or
  // planted file cannot make a sign-in fill on another site.
  if (login_origin(*origin) != *origin) return std::nullopt;
  SavedLogin l{*origin, *user, *pass};
  if (!read_time(j, "created", l.created) || !read_time(j, "changed", l.changed) ||
      !read_time(j, "used", l.used))
    return std::nullopt;
  return l;
}

// One CSV record from `at`; false at the end of the text. Nothing in
// `fields` and `open` set when a quote is never closed.
bool next_record(std::string_view csv, std::size_t& at, std::vector<std::string>& fields, bool& open) {
  fields.clear();
  if (at >= csv.size()) return false;
  std::string field;
  bool quoted = false;
  while (at < csv.size()) {
    const char c = csv[at++];
    if (quoted) {
      if (c != '"') {
        field += c;
      } else if (at < csv.size() && csv[at] == '"') {
        field += '"';
        ++at;
      } else {
        quoted = false;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      fields.push_back(std::move(field));
      field.clear();
    } else if (c == '\n' || c == '\r') {
      if (c == '\r' && at < csv.size() && csv[at] == '\n') ++at;
      break;
    } else {
      field += c;
    }
  }
  if (quoted) {
    open = true;
    fields.clear();
    return false;
  }
  fields.push_back(std::move(field));
  return true;
}

std::string csv_field(std::string_view s) {
  if (s.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(s);
  std::string out = "\"";
  for (char c : s) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + '"';
}

}  // namespace

std::optional<std::string> login_origin(std::string_view url) {
  const UrlParts p = parse_url(url);
  if (!p.has_host() || !p.userinfo.empty()) return std::nullopt;
  const std::string scheme = lower(p.scheme);
  if (scheme != "http" && scheme != "https") return std::nullopt;
  std::string origin = scheme + "://" + p.lower_host();
  if (!p.port.empty()) {
    if (!std::all_of(p.port.begin(), p.port.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return std::nullopt;
    const bool default_port = (scheme == "http" && p.port == "80") || (scheme == "https" && p.port == "443");
    if (!default_port) origin += ":" + std::string(p.port);
  }
  if (names_internal_origin(origin)) return std::nullopt;
  return origin;
}

std::string serialize_logins(const LoginFile& file) {
  Json logins = Json::array();
  for (const SavedLogin& l : file.logins) {
    logins.push_back({{"origin", l.origin}, {"username", l.username}, {"password", l.password},
                      {"created", l.created}, {"changed", l.changed}, {"used", l.used}});
  }
  Json never = Json::array();
  for (const std::string& o : file.never) never.push_back(o);
  return json::dump(Json{{"v", kLoginFileVersion}, {"logins", std::move(logins)}, {"never", std::move(never)}});
}

std::optional<LoginFile> parse_logins(std::string_view text) {
  auto j = json::parse_strict(text);
  if (!j || !j->is_object() || json::get_int(*j, "v") != kLoginFileVersion) return std::nullopt;
  LoginFile out;
  if (auto it = j->find("logins"); it != j->end()) {
    if (!it->is_array() || it->size() > kLoginCap) return std::nullopt;
    for (const Json& e : *it) {
      auto l = login_from(e);
      if (!l) return std::nullopt;
      out.logins.push_back(std::move(*l));
    }
  }
  if (auto it = j->find("never"); it != j->end()) {
    if (!it->is_array() || it->size() > kLoginCap) return std::nullopt;
    for (const Json& e : *it) {
      if (!e.is_string() || login_origin(e.get<std::string>()) != e.get<std::string>()) return std::nullopt;
      out.never.insert(e.get<std::string>());
    }
  }
  return out;
}

std::optional<std::vector<SavedLogin>> logins_from_csv(std::string_view csv) {
  if (csv.substr(0, 3) == "\xEF\xBB\xBF") csv.remove_prefix(3);
  std::size_t at = 0;
  std::vector<std::string> fields;
  bool open = false;
  if (!next_record(csv, at, fields, open)) return std::nullopt;
  std::array<std::optional<std::size_t>, 3> col;  // url, username, password
  constexpr std::array<std::string_view, 3> kNames{"url", "username", "password"};
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const std::string name = lower(fields[i]);
    for (std::size_t k = 0; k < kNames.size(); ++k)
      if (name == kNames[k] && !col[k]) col[k] = i;
  }
  if (!col[0] || !col[1] || !col[2]) return std::nullopt;
  std::vector<SavedLogin> out;
  while (next_record(csv, at, fields, open)) {
    auto field = [&](std::size_t k) -> std::string_view {
      return *col[k] < fields.size() ? std::string_view(fields[*col[k]]) : std::string_view();
    };
    auto origin = login_origin(field(0));
    if (!origin || field(2).empty() || !fits(field(1)) || !fits(field(2))) continue;
    out.push_back({*origin, std::string(field(1)), std::string(field(2))});
  }
  if (open) return std::nullopt;
  return out;
}

std::string logins_to_csv(const std::vector<SavedLogin>& logins) {
  std::string out = "name,url,username,password\n";
  for (const SavedLogin& l : logins) {
    const std::string_view host = std::string_view(l.origin).substr(l.origin.find("://") + 3);
    out += csv_field(host) + "," + csv_field(l.origin) + "," + csv_field(l.username) + "," +
           csv_field(l.password) + "\n";
  }
  return out;
}

}  // namespace tovra
