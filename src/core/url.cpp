#include "core/url.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace tovra {
namespace {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

// Bytes that end a plain host, or make it not plain.
constexpr auto kHostStop = [] {
  std::array<bool, 256> t{};
  for (unsigned char c : std::string_view("/?#@:[")) t[c] = true;
  return t;
}();

constexpr std::uint64_t word_of(std::string_view s) {
  std::uint64_t w = 0;
  for (std::size_t i = 0; i < s.size(); ++i) w |= std::uint64_t{static_cast<unsigned char>(s[i])} << (8 * i);
  return w;
}

std::uint64_t load_word(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

bool scheme_ok(std::string_view s) {
  if (s.empty()) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
              (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
    if (!ok) return false;
  }
  return true;
}

// The authority starting at `b`: userinfo, host and port, and `rest`.
void read_authority(std::string_view url, std::size_t b, UrlParts& out) {
  std::size_t e = b, at = std::string_view::npos;
  for (; e < url.size(); ++e) {
    char c = url[e];
    if (c == '/' || c == '?' || c == '#') break;
    if (c == '@') at = e;
  }
  out.rest = url.substr(e);
  std::size_t hb = b;
  if (at != std::string_view::npos) {
    out.userinfo = url.substr(b, at - b);
    hb = at + 1;
  }
  std::string_view hostport = url.substr(hb, e - hb);
  if (!hostport.empty() && hostport.front() == '[') {
    std::size_t close = hostport.find(']');
    if (close == std::string_view::npos) {
      out.host = {};
      return;
    }
    out.host = hostport.substr(0, close + 1);
    std::string_view after = hostport.substr(close + 1);
    if (!after.empty() && after.front() == ':') out.port = after.substr(1);
    return;
  }
  std::size_t colon = hostport.find(':');
  out.host = hostport.substr(0, colon);
  if (colon != std::string_view::npos) out.port = hostport.substr(colon + 1);
}

}  // namespace

UrlParts parse_url(std::string_view url) {
  UrlParts out;
  // Nearly every address is http(s) with a plain host: the scheme is read as
  // one word (lower-cased by setting the case bit of its letters) and the
  // host up to its first delimiter. Anything else takes the long way.
  if (url.size() >= 8) {
    const std::uint64_t w = load_word(url.data()) | 0x0000002020202020ull;
    const std::size_t b = w == word_of("https://") ? 8
                          : (w & 0x00ffffffffffffffull) == word_of("http://") ? 7 : 0;
    if (b) {
      std::size_t e = b;
      while (e < url.size() && !kHostStop[static_cast<unsigned char>(url[e])]) ++e;
      if (e == url.size() || url[e] == '/' || url[e] == '?' || url[e] == '#') {
        out.scheme = url.substr(0, b - 3);
        out.host = url.substr(b, e - b);
        out.rest = url.substr(e);
        out.valid_ = e > b;
        return out;
      }
    }
  }
  std::size_t sep = url.find("://");
  if (sep == std::string_view::npos) {
    read_authority(url, 0, out);
    return out;
  }
  out.scheme = url.substr(0, sep);
  read_authority(url, sep + 3, out);
  out.valid_ = scheme_ok(out.scheme) && !out.host.empty();
  return out;
}

std::string_view UrlParts::path() const {
  return rest.substr(0, rest.find_first_of("?#"));
}

std::string_view UrlParts::query() const {
  std::size_t q = rest.find_first_of("?#");
  if (q == std::string_view::npos || rest[q] != '?') return {};
  std::string_view tail = rest.substr(q + 1);
  return tail.substr(0, tail.find('#'));
}

std::string_view UrlParts::fragment() const {
  std::size_t h = rest.find('#');
  return h == std::string_view::npos ? std::string_view{} : rest.substr(h + 1);
}

std::string UrlParts::lower_host() const {
  std::string out(host);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

std::string UrlParts::site() const {
  std::string out = lower_host();
  if (out.compare(0, 4, "www.") == 0) out.erase(0, 4);
  return out;
}

bool is_internal(std::string_view url) {
  // Everything before the path must be our origin, byte for byte but for
  // letter case: no user information, no port, not even an empty one.
  const UrlParts p = parse_url(url);
  return p.has_host() && iequals(url.substr(0, url.size() - p.rest.size()), kInternalOrigin);
}

std::string_view host_into(std::string_view url, std::string& buffer) {
  const std::string_view host = parse_url(url).host;
  buffer.resize(host.size());
  for (std::size_t i = 0; i < host.size(); ++i) buffer[i] = ascii_lower(host[i]);
  std::string_view out(buffer);
  if (out.substr(0, 4) == "www.") out.remove_prefix(4);
  return out;
}

std::string host_of(std::string_view url) {
  std::string buffer;
  return std::string(host_into(url, buffer));
}

}  // namespace tovra
