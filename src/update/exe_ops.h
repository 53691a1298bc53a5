#pragma once
// The file and process steps of an executable swap, behind one interface so
// tests can make a single step fail on a real disk.
#include <string>
#include <string_view>

#include "core/status.h"

namespace tovra::update {

// What the platform appends to an executable's name ("" here, ".exe" on
// Windows), used for the staged file and the download path.
inline constexpr std::string_view kExeSuffix = "";

// The absolute path of this process's executable as the system knows it,
// "" when it cannot tell.
std::string running_exe_path();

// Thread: any; calls on one path race as the system calls beneath them do.
class ExeOps {
 public:
  virtual ~ExeOps() = default;
  // The whole file; an error carries the system's error text.
  virtual Result<std::string> read(const std::string& path) = 0;
  // Creates or truncates `path` and writes `bytes`, executable by its owner
  // (mode 0755 for a new file) when `executable`.
  virtual Status write(const std::string& path, std::string_view bytes, bool executable) = 0;
  virtual Status rename(const std::string& from, const std::string& to) = 0;
  virtual Status remove(const std::string& path) = 0;
  // Starts `path` with no arguments, this process's environment plus
  // TOVRA_WAIT_PID = this process's id, in a session of its own so it
  // outlives this process. Fails when the file cannot be executed.
  virtual Status start(const std::string& path) = 0;
};

// The real thing (POSIX).
class PosixExeOps : public ExeOps {
 public:
  Result<std::string> read(const std::string& path) override;
  Status write(const std::string& path, std::string_view bytes, bool executable) override;
  Status rename(const std::string& from, const std::string& to) override;
  Status remove(const std::string& path) override;
  Status start(const std::string& path) override;
};

}  // namespace tovra::update
