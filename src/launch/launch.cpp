#include "launch/launch.h"

#include <cctype>
#include <cstdio>
#include <cwctype>
#include <locale.h>
#include <wctype.h>

#include "core/files.h"
#include "core/private_files.h"
#include "core/siphash.h"
#include "launch/start_url.h"

namespace tovra::launch {

Maintenance parse_maintenance(const std::vector<std::string>& args) {
  Maintenance m;
  auto find = [&](std::string_view sw) -> std::optional<std::size_t> {
    for (std::size_t i = 0; i < args.size(); ++i)
      if (args[i] == sw) return i;
    return std::nullopt;
  };
  if (auto i = find("--wipe")) {
    m.kind = Maintenance::Kind::kWipe;
    if (*i + 2 < args.size()) {
      m.wipe_pid = parse_u32(args[*i + 2], /*allow_plus=*/false);
      if (m.wipe_pid) m.wipe_dir = args[*i + 1];
    }
    return m;
  }
  if (find("--register")) m.kind = Maintenance::Kind::kRegister;
  else if (find("--uninstall")) m.kind = Maintenance::Kind::kUninstall;
  else if (find("--unregister")) m.kind = Maintenance::Kind::kUnregister;
  return m;
}

std::optional<std::uint32_t> parse_u32(std::string_view text, bool allow_plus) {
  if (allow_plus && !text.empty() && text[0] == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
    if (v > 0xFFFFFFFFULL) return std::nullopt;
  }
  return static_cast<std::uint32_t>(v);
}

Result<std::string> data_dir(const EnvLookup& env) {
  std::string dir;
  if (auto d = env("TOVRA_DATA")) {
    dir = *d;
  } else if (auto x = env("XDG_DATA_HOME"); x && !x->empty() && (*x)[0] == '/') {
    dir = files::join(*x, "Tovra");
  } else if (auto h = env("HOME"); h && !h->empty()) {
    dir = files::join(files::join(*h, ".local/share"), "Tovra");
  } else {
    // Anyone can create this name first: take it only when it is ours alone.
    dir = files::join(files::temp_dir(), "Tovra");
    if (Status s = files::make_private_dir(dir); !s.is_ok()) return s;
    return dir;
  }
  files::make_dirs(dir);
  return dir;
}

namespace {

// Decodes one code point; nothing for an ill-formed sequence (consumes one byte).
std::optional<char32_t> decode(std::string_view s, std::size_t& i) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  if (c < 0x80) return ++i, c;
  int len = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
  if (len == 0 || i + len > s.size()) return ++i, std::nullopt;
  char32_t cp = c & (0xFF >> (len + 1));
  for (int k = 1; k < len; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return ++i, std::nullopt;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  bool overlong = (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
  if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return ++i, std::nullopt;
  i += len;
  return cp;
}

void encode(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Lower case as Windows compares paths: by code point, whatever the process's
// locale. Latin-1 letters are folded here so the result never depends on
// which locales the machine has.
char32_t fold(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  static locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  if (utf8) return static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), utf8));
  return c;
}

std::string transcode(std::string_view text, bool fold_case) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    auto cp = decode(text, i);
    char32_t c = cp.value_or(0xFFFD);
    if (fold_case) c = fold(c);
    encode(c, out);
  }
  return out;
}

std::string trim(std::string_view s) {
  std::size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return std::string(s.substr(a, b - a));
}

}  // namespace

std::string sanitize_utf8(std::string_view text) { return transcode(text, false); }

std::string instance_key(std::string_view data_dir_path, bool fold_case) {
  std::string bytes = transcode(data_dir_path, fold_case);
  bytes += '\xff';
  static const char* hex = "0123456789abcdef";
  std::uint64_t h = siphash13(bytes);
  std::string out(16, '0');
  for (int i = 15; i >= 0; --i, h >>= 4) out[static_cast<std::size_t>(i)] = hex[h & 15];
  return out;
}

bool append_open_queue(const std::string& data_dir, std::string_view url, bool private_tab) {
  std::string line = private_tab ? std::string(kPrivateQueueMark) : std::string();
  for (char c : url)
    if (c != '\r' && c != '\n') line += c;
  line += '\n';
  std::string path = files::join(data_dir, "open.queue");
  std::FILE* f = std::fopen(path.c_str(), "ab");
  if (!f) return false;
  bool ok = std::fwrite(line.data(), 1, line.size(), f) == line.size();
  return std::fclose(f) == 0 && ok;
}

std::vector<std::string> read_open_queue(const std::string& data_dir) {
  std::vector<std::string> out;
  for (auto& e : take_open_queue(data_dir)) out.push_back(std::move(e.url));
  return out;
}

std::vector<QueuedOpen> take_open_queue(const std::string& data_dir) {
  std::string path = files::join(data_dir, "open.queue");
  std::string taken = path + ".reading";
  // A second instance appending after the rename creates a new queue file
  // that the next read picks up, so no line is deleted unread.
  if (!files::rename(path, taken)) return {};
  auto text = files::read(taken);
  files::remove(taken);
  std::vector<QueuedOpen> out;
  if (!text) return out;
  std::size_t start = 0;
  while (start < text->size() && out.size() < 20) {
    std::size_t nl = text->find('\n', start);
    std::size_t end = nl == std::string::npos ? text->size() : nl;
    std::string_view line(text->data() + start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::string t = trim(line);
    const bool private_tab = t.starts_with(kPrivateQueueMark);
    if (private_tab) t = trim(std::string_view(t).substr(kPrivateQueueMark.size()));
    if (has_openable_scheme(t)) out.push_back({std::move(t), private_tab});
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return out;
}

bool system_prefers_dark(const EnvLookup& env) {
  if (auto t = env("GTK_THEME"); t && !t->empty()) return t->find(":dark") != std::string::npos;
  std::string cfg;
  if (auto x = env("XDG_CONFIG_HOME"); x && !x->empty()) cfg = *x;
  else if (auto h = env("HOME"); h && !h->empty()) cfg = files::join(*h, ".config");
  if (!cfg.empty()) {
    if (auto ini = files::read(files::join(cfg, "gtk-3.0/settings.ini"))) {
      std::size_t p = ini->find("gtk-application-prefer-dark-theme");
      if (p != std::string::npos) {
        std::size_t eq = ini->find('=', p);
        std::size_t nl = ini->find('\n', p);
        if (eq != std::string::npos && (nl == std::string::npos || eq < nl)) {
          std::string v = trim(std::string_view(*ini).substr(eq + 1, nl == std::string::npos
                                                                           ? std::string::npos
                                                                           : nl - eq - 1));
          if (v == "0" || v == "false") return false;
          if (v == "1" || v == "true") return true;
        }
      }
    }
  }
  return true;
}

std::string browser_arguments(bool block_3p_cookies) {
  std::string a =
      "--disable-features=msWebOOUI,msPdfOOUI,msEdgeShopping,msEdgeFollow,Translate,"
      "CalculateNativeWinOcclusion --enable-quic "
      "--disable-background-networking --disable-sync --disable-breakpad "
      // Every site in a process of its own, frames included, so a page's
      // renderer never holds another site's data. The engine does not
      // turn this on by itself on every machine.
      "--site-per-process";
  if (block_3p_cookies) a += " --test-third-party-cookie-phaseout";
  return a;
}

}  // namespace tovra::launch
