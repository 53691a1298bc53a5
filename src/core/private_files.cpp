#include "core/private_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace tovra::files {
namespace {

Status os_error(const std::string& what, const std::string& path) {
  return Status::io_error(what + " " + path + ": " + std::strerror(errno));
}

Status write_all(int fd, std::string_view bytes, const std::string& path) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return os_error("cannot write", path);
    done += static_cast<std::size_t>(n);
  }
  return Status::ok();
}

}  // namespace

Status write_private(const std::string& path, std::string_view bytes) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return Status::invalid_argument(path + " is not a plain file");
  } else if (errno != ENOENT) {
    return os_error("cannot inspect", path);
  }
  const auto slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  if (base.empty()) return Status::invalid_argument("no file name in " + path);
  // mkostemp makes the name new (O_EXCL: nothing there is followed) with mode 0600.
  std::string tmp = (dir == "/" ? "" : dir) + "/." + base + ".XXXXXX";
  const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) return os_error("cannot create a file in", dir);
  Status result = ::fchmod(fd, 0600) == 0 ? write_all(fd, bytes, tmp) : os_error("cannot protect", tmp);
  if (result.is_ok() && ::fsync(fd) != 0) result = os_error("cannot sync", tmp);
  if (::close(fd) != 0 && result.is_ok()) result = os_error("cannot close", tmp);
  // A rename replaces whatever name is at `path`, a link put there meanwhile
  // included, and never writes through it.
  if (result.is_ok() && ::rename(tmp.c_str(), path.c_str()) != 0) result = os_error("cannot replace", path);
  if (!result.is_ok()) ::unlink(tmp.c_str());
  return result;
}

Status append_private(const std::string& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
  if (fd < 0) return os_error("cannot open", path);
  struct stat st {};
  Status result = Status::ok();
  if (::fstat(fd, &st) != 0) {
    result = os_error("cannot inspect", path);
  } else if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_nlink != 1) {
    result = Status::invalid_argument(path + " is not a file of this user's own");
  } else {
    result = write_all(fd, bytes, path);
  }
  ::close(fd);
  return result;
}

Status make_private_dir(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) == 0) return Status::ok();
  if (errno != EEXIST) return os_error("cannot create", path);
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return os_error("cannot inspect", path);
  if (!S_ISDIR(st.st_mode)) return Status::invalid_argument(path + " is not a folder");
  if (st.st_uid != ::geteuid()) return Status::invalid_argument(path + " belongs to another user");
  if (st.st_mode & (S_IWGRP | S_IWOTH)) return Status::invalid_argument(path + " is writable by other users");
  return Status::ok();
}

std::string canonical(const std::string& path) {
  char buf[PATH_MAX];
  if (::realpath(path.c_str(), buf) == nullptr) return path;
  return buf;
}

}  // namespace tovra::files
