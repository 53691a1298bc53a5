/*
 * Finds the address to open from the command line, using the scheme test to accept typed addresses
 * and the path conversion to turn existing files into file URLs.
 */
#include "launch/start_url.h"

#include <cctype>

namespace tovra {

std::string file_path_to_url(std::string_view absolute_path) {
  static const char* hex = "0123456789ABCDEF";
  std::string out = "file://";
  // The unsigned type keeps bytes from 0x80 up positive, so both table indexes stay within 0 to
  // 15. A space, 0x20, becomes "%20".
  for (unsigned char c : absolute_path) {
    bool keep = std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~';
    if (keep) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

bool has_openable_scheme(std::string_view text) {
  static constexpr std::string_view schemes[] = {"http://", "https://", "tovra://", "file://"};
  for (auto s : schemes) {
    // Shorter text is skipped first, so the loop below never reads past its end.
    if (text.size() < s.size()) continue;
    bool match = true;
    for (std::size_t i = 0; i < s.size() && match; ++i)
      match = std::tolower(static_cast<unsigned char>(text[i])) == s[i];
    if (match) return true;
  }
  return false;
}

std::optional<std::string> find_start_url(
    const std::vector<std::string>& args,
    const std::function<bool(const std::string&)>& is_regular_file) {
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Switches are skipped wherever they stand, and an argument that fits neither test below does
    // not stop the search.
    if (a.rfind("--", 0) == 0) continue;
    if (has_openable_scheme(a)) return a;
    if (!a.empty() && a[0] == '/' && is_regular_file(a)) return file_path_to_url(a);
  }
  return std::nullopt;
}

}  // namespace tovra
