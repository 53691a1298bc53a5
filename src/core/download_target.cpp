/*
 * Turns a suggested download name into one plain file name, then claims that name on disk before
 * any content is written. safe_file_name does the text work: it takes the last path component,
 * replaces bad characters, trims and shortens. reserve tries the name and its numbered variants in
 * the folder and leaves an empty file as the claim. Afterwards make_plain strips the execute bits
 * from the file, or release removes the claim if it is still empty. Nothing is kept in memory
 * between calls; the file itself carries the state.
 */
#include "core/download_target.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "core/private_files.h"

namespace tovra::downloads {
namespace {

constexpr std::string_view kFallback = "download";
// Counts the dot, so at most 15 bytes may follow it; a longer tail is treated as part of the stem.
constexpr std::size_t kMaxExtension = 16;

// Code points no file name needs: C0 and C1 controls, DEL, and the
// invisible marks that reorder or hide text ("txt.exe" shown as "exe.txt").
bool unwanted(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || (c >= 0x200B && c <= 0x200F) ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF || c == '/' ||
         c == '\\';
}

// The length of the valid UTF-8 sequence at `s[i]` and its code point, or 0.
std::size_t utf8_at(std::string_view s, std::size_t i, char32_t* cp) {
  const auto b = static_cast<unsigned char>(s[i]);
  // The lead byte's high bits give the length; a stray continuation byte or anything from 0xF8 up
  // gives 0.
  std::size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
  for (std::size_t k = 1; k < n; ++k) {
    const auto cont = static_cast<unsigned char>(s[i + k]);
    if ((cont >> 6) != 0x2) return 0;
    c = (c << 6) | (cont & 0x3F);
  }
  // Smallest code point allowed for each length, indexed by n. The bytes C0 AF decode to 0x2F with
  // n = 2, which is below 0x80, so an overlong "/" is rejected.
  static constexpr std::array<char32_t, 5> kMin = {0, 0, 0x80, 0x800, 0x10000};
  if (c < kMin[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;  // overlong, surrogate
  *cp = c;
  return n;
}

std::string_view last_component(std::string_view s) {
  while (!s.empty() && (s.back() == '/' || s.back() == '\\')) s.remove_suffix(1);
  const auto cut = s.find_last_of("/\\");
  return cut == std::string_view::npos ? s : s.substr(cut + 1);
}

std::string clean_characters(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    char32_t c = 0;
    const std::size_t n = utf8_at(s, i, &c);
    // An invalid byte is replaced alone and decoding resumes at the next one, so a cut-off E2 82
    // becomes "__". An unwanted but valid character becomes a single "_" however many bytes it
    // has.
    if (n == 0 || unwanted(c)) {
      out += '_';
      i += n == 0 ? 1 : n;
    } else {
      out.append(s.substr(i, n));
      i += n;
    }
  }
  return out;
}

// `suffix` must already be lower case, since only the characters of `s` are folded.
bool ends_with_ci(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() &&
         std::equal(suffix.begin(), suffix.end(), s.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                    [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

// Desktops run these when opened from a file manager, whatever their mode.
constexpr std::string_view kLauncherExtensions[] = {".desktop", ".directory", ".kdelnk"};

// Where the extension begins ("name.tar.gz" keeps ".gz"), or npos.
std::size_t extension_at(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || name.size() - dot > kMaxExtension) return std::string_view::npos;
  return dot;
}

// `s` cut to at most `max` bytes without splitting a UTF-8 sequence.
std::string_view utf8_prefix(std::string_view s, std::size_t max) {
  if (s.size() <= max) return s;
  // s[end] is the first byte dropped. If it continues a sequence, the cut moves back to the lead
  // byte: "aé" (3 bytes) with max 2 gives "a".
  std::size_t end = max;
  while (end > 0 && (static_cast<unsigned char>(s[end]) >> 6) == 0x2) --end;
  return s.substr(0, end);
}

// Owns one descriptor and closes it on scope exit, which covers the early returns below. Keep it a
// local: a copy would close the same descriptor twice.
struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

std::string errno_text(const std::string& what) { return what + ": " + std::strerror(errno); }

}  // namespace

std::string safe_file_name(std::string_view suggested) {
  // The component is picked first because clean_characters turns separators into "_", after which
  // "a/b" could no longer be split.
  std::string s = clean_characters(last_component(suggested));
  const auto not_space = s.find_first_not_of(' ');
  s.erase(0, not_space == std::string::npos ? s.size() : not_space);
  while (!s.empty() && (s.back() == '.' || s.back() == ' ')) s.pop_back();
  if (s.empty()) return std::string(kFallback);  // also ".", ".." and "..."
  // Runs after leading spaces are gone, so " .x" cannot keep its dot and becomes "_x".
  for (char& c : s) {
    if (c != '.') break;
    c = '_';
  }
  for (std::string_view ext : kLauncherExtensions) {
    if (ends_with_ci(s, ext)) {
      // Added before the length cut, so extension_at finds ".txt" and the cut keeps it.
      s += ".txt";
      break;
    }
  }
  if (s.size() > kMaxNameBytes) {
    const auto dot = extension_at(s);
    const std::string ext = dot == std::string::npos ? "" : s.substr(dot);
    // The extension is at most 16 bytes, so the subtraction cannot wrap. A 250-byte ASCII name
    // ending in ".pdf" keeps 196 bytes of stem plus 4.
    s = std::string(utf8_prefix(s, kMaxNameBytes - ext.size())) + ext;
  }
  return s;
}

Result<std::string> reserve(const std::string& folder, const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
    return Status::invalid_argument("not a plain file name");
  const std::string dir = files::canonical(folder);
  Fd dfd{::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
  if (dfd.fd < 0) return Status::io_error(errno_text("download folder " + dir));
  const auto dot = extension_at(name);
  // Without an extension `dot` is npos and the stem is the whole name. "a.tar.gz" splits into
  // "a.tar" and ".gz", so its second candidate is "a.tar (2).gz".
  const std::string stem = name.substr(0, dot);
  const std::string ext = dot == std::string::npos ? "" : name.substr(dot);
  for (int n = 1; n < 100; ++n) {
    const std::string candidate = n == 1 ? name : stem + " (" + std::to_string(n) + ")" + ext;
    struct stat st {};
    // The engine writes beside the file first; a name in use there is taken too.
    if (::fstatat(dfd.fd, (candidate + ".download").c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) continue;
    // O_EXCL makes the test for a free name and the creation one step, and it fails with EEXIST
    // even on a dangling link.
    Fd fd{::openat(dfd.fd, candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644)};
    if (fd.fd >= 0) return dir + "/" + candidate;
    // Only a taken name is worth another number; a full disk or missing permission would fail the
    // same way each time.
    if (errno != EEXIST) return Status::io_error(errno_text(candidate));
  }
  return Status::unavailable("every name like " + name + " is taken");
}

Status make_plain(const std::string& path) {
  // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO; the type check
  // below then refuses it.
  Fd fd{::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
  if (fd.fd < 0) return Status::io_error(errno_text(path));
  struct stat st {};
  if (::fstat(fd.fd, &st) != 0) return Status::io_error(errno_text(path));
  if (!S_ISREG(st.st_mode)) return Status::invalid_argument("not a regular file: " + path);
  // Works on the open descriptor, so the file checked is the file changed. 0755 becomes 0644, and
  // set-id bits go too; a mode with no execute bit is left untouched.
  if ((st.st_mode & 0111) != 0 && ::fchmod(fd.fd, st.st_mode & 0666) != 0) return Status::io_error(errno_text(path));
  return Status::ok();
}

// Best effort: a path that cannot be opened is ignored, and the caller gets no result either way.
void release(const std::string& path) {
  Fd fd{::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
  if (fd.fd < 0) return;
  struct stat st {};
  if (::fstat(fd.fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0) ::unlink(path.c_str());
}

}  // namespace tovra::downloads
