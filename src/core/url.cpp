#include "core/url.h"


namespace tovra {
namespace {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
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
  if (const auto host = plain_http_host(url)) {
    const std::size_t b = static_cast<std::size_t>(host->data() - url.data());
    out.scheme = url.substr(0, b - 3);
    out.host = *host;
    out.rest = url.substr(b + host->size());
    out.valid_ = !host->empty();
    return out;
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

bool has_origin(std::string_view url, std::string_view origin) {
  if (url.size() < origin.size() || !iequals(url.substr(0, origin.size()), origin)) return false;
  if (url.size() == origin.size()) return true;
  const char next = url[origin.size()];
  return next == '/' || next == '?' || next == '#';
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
