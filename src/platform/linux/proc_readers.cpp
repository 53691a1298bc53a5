/*
 * Turns the text Linux serves under /proc into numbers and paths. The parsers take text and open
 * nothing themselves, so they also work on prepared samples; read_small_file and list_pids are the
 * functions that touch the file system. Numbers pass through one strict conversion, and a missing
 * or malformed field gives an empty result instead of a misleading zero. No state is kept between
 * calls.
 */
#include "platform/linux/proc_readers.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <charconv>

namespace tovra::linux_platform {
namespace {

template <typename T>
bool to_number(std::string_view s, T& out) {
  // The whole text must be a number that fits the type: "12" passes, while "12a", "" and a value
  // too large are refused.
  const auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  return r.ec == std::errc() && r.ptr == s.data() + s.size() && !s.empty();
}

// The value (in kB) of a "Name:   123 kB" line, when the line starts with `name`.
std::optional<std::uint64_t> kb_field(std::string_view line, std::string_view name) {
  if (line.substr(0, name.size()) != name) return std::nullopt;
  std::string_view rest = line.substr(name.size());
  const auto b = rest.find_first_not_of(" \t");
  if (b == std::string_view::npos) return std::nullopt;
  rest = rest.substr(b);
  // For "Private_Clean:   12 kB" the rest is "12 kB" and e is 2, which gives 12. Without a digit
  // the piece is empty and the conversion refuses it.
  const auto e = rest.find_first_not_of("0123456789");
  std::uint64_t v = 0;
  if (!to_number(rest.substr(0, e), v)) return std::nullopt;
  return v;
}

template <typename F>
void each_line(std::string_view text, F&& f) {
  // A last line without a newline is still passed on, and a closing newline adds no empty line:
  // "a\nb\n" gives "a" and "b".
  while (!text.empty()) {
    const auto nl = text.find('\n');
    f(text.substr(0, nl));
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
}

}  // namespace

std::optional<StatFields> parse_stat(std::string_view text) {
  // The program name in parentheses may itself hold spaces and ")", so the last ")" is the one
  // that ends it.
  const auto close = text.rfind(')');
  if (close == std::string_view::npos) return std::nullopt;
  // After ") ": state(3) ppid(4) ... utime(14) stime(15).
  std::string_view rest = text.substr(close + 1);
  // Indexed by the field numbers of the stat line, counted from 1, so the first three slots stay
  // empty.
  std::string_view f[16];
  int field = 3;
  while (field <= 15) {
    const auto b = rest.find_first_not_of(' ');
    if (b == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(b);
    const auto e = rest.find_first_of(" \n");
    f[field++] = rest.substr(0, e);
    if (e == std::string_view::npos) rest = {};
    else rest.remove_prefix(e);
  }
  StatFields out;
  std::uint64_t utime = 0, stime = 0;
  if (!to_number(f[4], out.ppid) || !to_number(f[14], utime) || !to_number(f[15], stime)) return std::nullopt;
  out.cpu_ticks = utime + stime;
  return out;
}

std::optional<std::uint64_t> parse_smaps_private(std::string_view text) {
  std::optional<std::uint64_t> clean, dirty;
  // Values are not added up over lines: a repeated field replaces the earlier one, so the text
  // should hold each field once.
  each_line(text, [&](std::string_view line) {
    if (auto v = kb_field(line, "Private_Clean:")) clean = v;
    if (auto v = kb_field(line, "Private_Dirty:")) dirty = v;
  });
  if (!clean || !dirty) return std::nullopt;
  // From kB to bytes: 100 clean and 50 dirty give 153,600.
  return (*clean + *dirty) * 1024;
}

std::optional<std::uint64_t> parse_statm_private_pages(std::string_view text) {
  std::uint64_t f[3] = {0, 0, 0};  // size, resident, shared
  for (std::uint64_t& v : f) {
    const auto b = text.find_first_not_of(' ');
    if (b == std::string_view::npos) return std::nullopt;
    text.remove_prefix(b);
    const auto e = text.find_first_of(" \n");
    if (!to_number(text.substr(0, e), v)) return std::nullopt;
    text.remove_prefix(e == std::string_view::npos ? text.size() : e);
  }
  // Resident less shared pages: "500 300 120" gives 180. The comparison keeps the unsigned
  // subtraction from wrapping.
  return f[1] > f[2] ? f[1] - f[2] : 0;
}

std::optional<std::uint32_t> parse_memory_load(std::string_view text) {
  std::optional<std::uint64_t> total, available;
  each_line(text, [&](std::string_view line) {
    if (auto v = kb_field(line, "MemTotal:")) total = v;
    if (auto v = kb_field(line, "MemAvailable:")) available = v;
  });
  if (!total || !available || *total == 0) return std::nullopt;
  const std::uint64_t used = *total > *available ? *total - *available : 0;
  // Whole percent, rounded down: 16,000 in total with 4,000 available gives 75.
  return static_cast<std::uint32_t>(used * 100 / *total);
}

std::vector<std::uint32_t> list_pids(const std::string& proc_root) {
  std::vector<std::uint32_t> out;
  DIR* d = ::opendir(proc_root.c_str());
  if (!d) return out;
  while (const dirent* e = ::readdir(d)) {
    std::uint32_t pid = 0;
    // The conversion doubles as the filter: entries such as "self" or ".." are not numbers and
    // drop out.
    if (to_number(std::string_view(e->d_name), pid)) out.push_back(pid);
  }
  ::closedir(d);
  return out;
}

std::optional<std::string> parse_cgroup2_mount(std::string_view mountinfo) {
  std::optional<std::string> out;
  each_line(mountinfo, [&](std::string_view line) {
    // "<id> <parent> <maj:min> <root> <mount point> <options> ... - <fstype> <source> <super options>"
    const auto dash = line.find(" - ");
    // each_line cannot be stopped early, so lines after the first match are skipped here.
    if (out || dash == std::string_view::npos) return;
    // The number of fields before the dash varies, so the type is read from the dash onwards. The
    // closing space makes it match the whole word.
    if (line.substr(dash + 3, 8) != "cgroup2 ") return;
    std::string_view f = line;
    // Skipping four fields leaves the mount point first: "30 23 0:26 / /sys/fs/cgroup rw - cgroup2
    // ..." gives "/sys/fs/cgroup".
    for (int i = 0; i < 4; ++i) {
      const auto sp = f.find(' ');
      if (sp == std::string_view::npos) return;
      f.remove_prefix(sp + 1);
    }
    out = std::string(f.substr(0, f.find(' ')));
  });
  return out;
}

std::optional<std::string> parse_cgroup2_path(std::string_view cgroup) {
  std::optional<std::string> out;
  each_line(cgroup, [&](std::string_view line) {
    // The version 2 entry is the one with number 0 and no controllers: "0::/user.slice" gives
    // "/user.slice".
    if (!out && line.substr(0, 3) == "0::") out = std::string(line.substr(3));
  });
  return out;
}

std::optional<std::string> read_small_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string out;
  char buf[4096];
  // Reads to the end instead of asking for the size, which /proc files commonly report as 0.
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

// Gives the parent when the last part of the path is "tovra-" and the number of another process.
// With self 40, "/user.slice/tovra-12" gives "/user.slice" and "/tovra-12" gives "/"; with self 12
// both give nothing, as the group is then the process's own.
std::optional<std::string> outside_inherited_group(std::string_view path, std::uint32_t self) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view leaf = path.substr(slash + 1);
  constexpr std::string_view kPrefix = "tovra-";
  if (leaf.size() <= kPrefix.size() || leaf.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
  const std::string_view digits = leaf.substr(kPrefix.size());
  if (digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  if (digits == std::to_string(self)) return std::nullopt;
  return slash == 0 ? std::string("/") : std::string(path.substr(0, slash));
}

}  // namespace tovra::linux_platform
