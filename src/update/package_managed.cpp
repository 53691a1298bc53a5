#include "update/package_managed.h"

#include <unistd.h>

namespace tovra::update {

bool package_managed_exe(std::string_view exe, const std::function<bool(const std::string&)>& writable_dir) {
  if (exe.empty() || exe.front() != '/') return false;
  if (exe.starts_with("/usr/")) return true;
  const std::size_t cut = exe.find_last_of('/');
  const std::string dir = cut == 0 ? "/" : std::string(exe.substr(0, cut));
  return !writable_dir(dir);
}

bool package_managed_exe(std::string_view exe) {
  return package_managed_exe(exe, [](const std::string& dir) { return ::access(dir.c_str(), W_OK) == 0; });
}

}  // namespace tovra::update
