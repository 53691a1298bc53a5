#include "core/internal_urls.h"

#include <cctype>

namespace tovra {
namespace {

bool starts_with(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    std::size_t len;
    std::uint32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      len = 2;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + len > s.size()) return false;
    for (std::size_t k = 1; k < len; ++k) {
      auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not text.
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
        (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
      return false;
    i += len;
  }
  return true;
}

std::string lower_copy(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool authority_names_internal_host(std::string_view rest) {
  while (!rest.empty() && (rest.front() == '/' || rest.front() == '\\')) rest.remove_prefix(1);
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#\\"));
  if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  if (auto colon = authority.rfind(':'); colon != std::string_view::npos) authority = authority.substr(0, colon);
  return names_internal_host(authority);
}

}  // namespace

// A prefix test on purpose: it runs for every request, and the origin's own
// "http://" and the end-of-authority rule make it exact.
bool is_internal(std::string_view url) { return has_origin(url, kInternalOrigin); }

bool names_internal_host(std::string_view name) {
  std::string host = lower_copy(name);
  while (!host.empty() && host.back() == '.') host.pop_back();
  if (host == kInternalHost) return true;
  return host.size() > kInternalHost.size() &&
         host.compare(host.size() - kInternalHost.size(), kInternalHost.size(), kInternalHost) == 0 &&
         host[host.size() - kInternalHost.size() - 1] == '.';
}

bool names_internal_origin(std::string_view url) {
  // Leading blanks and control bytes are dropped by every URL reader.
  while (!url.empty() && static_cast<unsigned char>(url.front()) <= ' ') url.remove_prefix(1);
  constexpr std::string_view kViewSource = "view-source:";
  if (url.size() >= kViewSource.size() && lower_copy(url.substr(0, kViewSource.size())) == kViewSource)
    return names_internal_origin(url.substr(kViewSource.size()));
  // Text may be read as "scheme:[//]authority" or, typed without a scheme,
  // as an authority ("tovra.localhost:80/x"); a browser repairs either, so
  // either reading that names our host counts.
  if (authority_names_internal_host(url)) return true;
  const auto colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0 || url.find_first_of("/?#") < colon) return false;
  const std::string scheme = lower_copy(url.substr(0, colon));
  if (scheme.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789+-.") != std::string::npos) return false;
  if (scheme == kInternalScheme) return true;  // the typed form of our pages and the engine's own scheme
  return authority_names_internal_host(url.substr(colon + 1));
}

std::string new_tab_url(std::string_view new_tab_setting, std::string_view home) {
  if (new_tab_setting == "home") return std::string(home);
  return std::string(kNewTabPageUrl);
}

std::string not_secure_url(std::string_view https_url) {
  std::string_view rest = https_url.size() >= 8 ? https_url.substr(8) : std::string_view{};
  std::string plain = "http://";
  plain.append(rest);
  std::string out(kInternalOrigin);
  out += "/secure?u=";
  out += form_urlencode(plain);
  return out;
}

std::string address_bar_text(std::string_view url) {
  // The origin spelled exactly, then a "/": any other text is shown as it is.
  if (!starts_with(url, kInternalOrigin) || url.substr(kInternalOrigin.size(), 1) != "/") return std::string(url);
  std::string_view p = url.substr(kInternalOrigin.size() + 1);
  if (starts_with(p, "secure?u=")) {
    if (auto decoded = percent_decode(p.substr(9), /*plus_is_space=*/true)) return *decoded;
  }
  if (starts_with(p, "newtab")) return "";
  std::string out(kInternalTypedPrefix);
  out.append(p);
  return out;
}

std::optional<std::string> internal_url_from_typed(std::string_view text) {
  if (!starts_with(text, kInternalTypedPrefix)) return std::nullopt;
  std::string_view rest = text.substr(kInternalTypedPrefix.size());
  while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  std::string out(kInternalOrigin);
  out += '/';
  out.append(rest);
  return out;
}

std::string form_urlencode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '*' ||
        c == '-' || c == '.' || c == '_') {
      out += ch;
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

std::optional<std::string> percent_decode(std::string_view text, bool plus_is_space) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%') {
      if (i + 2 >= text.size()) return std::nullopt;
      int hi = hex_value(text[i + 1]);
      int lo = hex_value(text[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else if (c == '+' && plus_is_space) {
      out += ' ';
    } else {
      out += c;
    }
  }
  if (!valid_utf8(out)) return std::nullopt;
  return out;
}

std::string request_path(std::string_view uri) {
  std::string_view rest = uri;
  auto p = rest.find("://");
  if (!starts_with(rest, "/") && p != std::string_view::npos) {
    rest = rest.substr(p + 3);
    auto slash = rest.find_first_of("/?#");
    rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
  }
  rest = rest.substr(0, rest.find_first_of("?#"));
  if (rest.empty()) return "/";
  return std::string(rest);
}

}  // namespace tovra
