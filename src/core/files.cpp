#include "core/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace tovra::files {
namespace {

Status errno_status(std::string_view what, const std::string& path, int err) {
  std::string msg(what);
  msg += ' ';
  msg += path;
  msg += ": ";
  msg += std::strerror(err);
  return err == ENOENT ? Status::not_found(msg) : Status::io_error(msg);
}

bool write_fd_all(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

// Writes and syncs a private file at `tmp_path`; on failure nothing is left there.
Status write_synced(const std::string& tmp_path, std::string_view bytes) {
  int fd = ::open(tmp_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return errno_status("cannot create", tmp_path, errno);
  int err = write_fd_all(fd, bytes) && ::fsync(fd) == 0 ? 0 : errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err) {
    ::unlink(tmp_path.c_str());
    return errno_status("cannot write", tmp_path, err);
  }
  return Status::ok();
}

// A rename is durable only once its directory is: without this a completed
// save can still come back as the old file (or no file) after a power loss.
// File systems that cannot sync a directory (EINVAL) keep the rename as it is.
Status sync_parent_dir(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno_status("cannot open folder", dir, errno);
  int err = ::fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
  ::close(fd);
  return err ? errno_status("cannot sync folder", dir, err) : Status::ok();
}

std::atomic<testing::NoReplaceMode> g_no_replace_mode{testing::NoReplaceMode::kAuto};

// 0, or the errno value of the failure: EEXIST when something is at `to`.
int rename_no_replace_errno(const std::string& from, const std::string& to) {
  if (g_no_replace_mode.load(std::memory_order_relaxed) == testing::NoReplaceMode::kAuto) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    // EINVAL and ENOSYS: this file system or kernel has no such rename.
    if (errno != EINVAL && errno != ENOSYS) return errno;
  }
  // A hard link cannot replace anything either: it fails with EEXIST.
  if (::link(from.c_str(), to.c_str()) == 0) {
    if (::unlink(from.c_str()) == 0) return 0;
    const int err = errno;
    ::unlink(to.c_str());  // undo, so `from` keeps its only name as before the call
    return err;
  }
  if (errno != EPERM && errno != EOPNOTSUPP) return errno;
  // No hard links here either (a directory, or a file system without them):
  // check, then rename. The gap between the two is accepted because one
  // browser owns a data directory at a time.
  struct stat st {};
  if (::lstat(to.c_str(), &st) == 0) return EEXIST;
  if (errno != ENOENT) return errno;
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace

namespace testing {
void set_no_replace_mode(NoReplaceMode mode) {
  g_no_replace_mode.store(mode, std::memory_order_relaxed);
}
}  // namespace testing

Result<std::string> read(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno_status("cannot open", path, errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    const int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(fd);
    return errno_status("cannot read", path, err);
  }
  std::string out;
  if (st.st_size > 0) out.reserve(static_cast<std::size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      return errno_status("cannot read", path, err);
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

Status write(const std::string& path, std::string_view bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return errno_status("cannot create", path, errno);
  int err = write_fd_all(fd, bytes) ? 0 : errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  return err ? errno_status("cannot write", path, err) : Status::ok();
}

Status write_replace(const std::string& path, std::string_view bytes, const std::string& tmp_path) {
  if (Status s = write_synced(tmp_path, bytes); !s.is_ok()) return s;
  if (::rename(tmp_path.c_str(), path.c_str()) != 0) return errno_status("cannot replace", path, errno);
  return sync_parent_dir(path);
}

Status write_new(const std::string& path, std::string_view bytes, const std::string& tmp_path) {
  if (Status s = write_synced(tmp_path, bytes); !s.is_ok()) return s;
  Status s = rename_no_replace(tmp_path, path);
  if (!s.is_ok()) {
    ::unlink(tmp_path.c_str());
    return s;
  }
  return sync_parent_dir(path);
}

Status rename_no_replace(const std::string& from, const std::string& to) {
  const int err = rename_no_replace_errno(from, to);
  return err == 0 ? Status::ok() : errno_status("cannot move", from + " to " + to, err);
}

Result<std::string> move_aside(const std::string& path, std::string_view suffix) {
  std::string base = path;
  base += '.';
  base += suffix;
  for (int i = 0; i < kMaxAsideNames; ++i) {
    std::string target = i == 0 ? base : base + "." + std::to_string(i);
    const int err = rename_no_replace_errno(path, target);
    if (err == 0) return target;
    if (err != EEXIST) return errno_status("cannot move aside", path, err);
  }
  return Status::io_error("cannot move aside " + path + ": every name up to " + base + "." +
                          std::to_string(kMaxAsideNames - 1) + " is taken");
}

Status write_atomic(const std::string& path, std::string_view bytes) {
  return write_replace(path, bytes, path + ".tmp");
}

bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

bool is_regular_file(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool remove(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool rename(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0;
}

bool make_dirs(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  return std::filesystem::is_directory(path, ec);
}

std::string join(std::string_view dir, std::string_view name) {
  std::string out(dir);
  if (!out.empty() && out.back() != '/') out += '/';
  out += name;
  return out;
}

std::string replace_extension(std::string_view path, std::string_view ext) {
  std::size_t slash = path.rfind('/');
  std::size_t dot = path.rfind('.');
  std::string out;
  if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash + 1)) {
    out = std::string(path.substr(0, dot));
  } else {
    out = std::string(path);
  }
  out += '.';
  out += ext;
  return out;
}

std::string temp_dir() {
  const char* t = std::getenv("TMPDIR");
  if (t && *t) return t;
  return "/tmp";
}

}  // namespace tovra::files
