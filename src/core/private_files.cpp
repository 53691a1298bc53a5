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

}  // namespace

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
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        result = os_error("cannot write", path);
        break;
      }
      done += static_cast<std::size_t>(n);
    }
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
