/*
 * Builds the desktop entry and icon that present the browser to a Linux desktop, and edits or
 * queries the text of a mimeapps.list. Everything works on strings passed in and returned, so
 * reading and writing the files is left to the caller. The entry depends on the executable path
 * being expressible as an Exec argument, and both mimeapps functions split the text into lines and
 * compare trimmed pieces.
 */
#include "system/desktop_entry.h"

#include <vector>

#include "system/windows_system.h"  // kAppDescription

namespace tovra {
namespace {

// The views point into `text`, which must outlive them. A final newline adds no empty line:
// "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    out.push_back(text.substr(0, nl));
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return out;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

}  // namespace

std::optional<std::string> desktop_exec_arg(std::string_view path) {
  if (path.empty()) return std::nullopt;
  // Two layers: the Exec rules quote the argument and escape " ` $ \ inside
  // the quotes, then the string-value rules escape every backslash again.
  // A field code needs its % doubled.
  for (unsigned char c : path)
    if (c < 0x20 || c == 0x7f) return std::nullopt;
  // A plain path goes bare: xdg-settings reads the first word of Exec as it
  // stands and cannot find a quoted program.
  if (path.find_first_of(" \t\"'\\><~|&;$*?#()`%=") == std::string_view::npos) return std::string(path);
  std::string out = "\"";
  for (unsigned char c : path) {
    switch (c) {
      // The file receives two backslashes and the quote; the string layer reduces them to \" and
      // the Exec layer to the bare quote. A backslash in the path takes four for the same reason.
      case '"': out += "\\\\\""; break;
      case '`': out += "\\\\`"; break;
      case '$': out += "\\\\$"; break;
      case '\\': out += "\\\\\\\\"; break;
      case '%': out += "%%"; break;
      default: out += static_cast<char>(c);
    }
  }
  out += '"';
  return out;
}

std::optional<std::string> desktop_entry_text(std::string_view exe) {
  auto arg = desktop_exec_arg(exe);
  if (!arg) return std::nullopt;
  std::string t;
  t += "[Desktop Entry]\n";
  t += "Version=1.0\n";
  t += "Type=Application\n";
  t += "Name=Tovra\n";
  t += "GenericName=Web Browser\n";
  t += "GenericName[nb]=Nettleser\n";
  t += "Comment=" + std::string(kAppDescription) + "\n";
  t += "Comment[nb]=En rask og privat nettleser som legger faner du ikke bruker, i dvale.\n";
  // %u stays outside the quoted argument, because the launcher replaces it with the address to
  // open.
  t += "Exec=" + *arg + " %u\n";
  t += "Icon=" + std::string(kIconName) + "\n";
  t += "Terminal=false\n";
  t += "StartupNotify=true\n";
  t += "Categories=Network;WebBrowser;\n";
  t += "MimeType=x-scheme-handler/http;x-scheme-handler/https;text/html;\n";
  return t;
}

std::string_view icon_svg() {
  return R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 64 64">)"
         R"(<rect width="64" height="64" rx="14" fill="#ff7a3d"/>)"
         R"(<path d="M18 20h28v7H35.5v22h-7V27H18z" fill="#fff"/></svg>)"
         "\n";
}

std::optional<std::string> scrub_mimeapps(std::string_view text) {
  std::string out;
  bool any_left = false;
  for (std::string_view line : lines_of(text)) {
    const std::string_view t = trim(line);
    const std::size_t eq = t.find('=');
    // Blank lines, comments, headings and lines without "=" are kept but do not set any_left, so a
    // file reduced to headings still counts as empty.
    if (t.empty() || t[0] == '#' || t[0] == '[' || eq == std::string_view::npos) {
      out.append(line).push_back('\n');
      continue;
    }
    std::string kept;
    bool ours = false;
    std::string_view list = t.substr(eq + 1);
    while (!list.empty()) {
      const std::size_t semi = list.find(';');
      std::string_view item = trim(list.substr(0, semi));
      // The whole item must match, so "my-tovra.desktop" stays.
      if (item == kDesktopId) ours = true;
      else if (!item.empty()) kept.append(item).push_back(';');
      if (semi == std::string_view::npos) break;
      list.remove_prefix(semi + 1);
    }
    // "text/html=tovra.desktop;" disappears here, as does a list that was empty from the start.
    if (kept.empty()) continue;
    any_left = true;
    if (!ours) {  // other programs' lines stay exactly as they were
      out.append(line).push_back('\n');
      continue;
    }
    // Only a line that named us is rebuilt: "text/html = a.desktop; tovra.desktop" becomes
    // "text/html=a.desktop;".
    out.append(trim(t.substr(0, eq))).append("=").append(kept).push_back('\n');
  }
  if (!any_left) return std::nullopt;
  return out;
}

std::string default_handler(std::string_view mimeapps_text, std::string_view mime) {
  bool in_defaults = false;
  for (std::string_view line : lines_of(mimeapps_text)) {
    const std::string_view t = trim(line);
    if (!t.empty() && t[0] == '[') {
      // Any other heading ends the section, so a match under added or removed associations is not
      // taken for the default.
      in_defaults = t == "[Default Applications]";
      continue;
    }
    const std::size_t eq = t.find('=');
    if (!in_defaults || eq == std::string_view::npos || trim(t.substr(0, eq)) != mime) continue;
    std::string_view v = t.substr(eq + 1);
    // The first matching line decides, even when its list is empty. "a.desktop;b.desktop;" gives
    // "a.desktop"; without a semicolon, find returns npos and the whole value is used.
    return std::string(trim(v.substr(0, v.find(';'))));
  }
  return "";
}

}  // namespace tovra
