#pragma once
// Child programs as the system backends start them: a program name and its
// arguments, each argument one argv element, never a shell string.
#include <map>
#include <string>
#include <vector>

#include "core/status.h"

namespace tovra {

struct Command {
  std::string program;             // a path, or a name looked up in PATH
  std::vector<std::string> args;   // argv[1..], passed as they stand
  std::map<std::string, std::string> env;  // added to (or replacing in) this process's environment

  bool operator==(const Command&) const = default;
};

// Thread: any, one call at a time per object unless the implementation says more.
class ProcessRunner {
 public:
  virtual ~ProcessRunner() = default;
  // Runs the command without a console (output discarded) and waits for it.
  // Its exit code; an error when it could not be started or died by a signal.
  virtual Result<int> run(const Command& cmd) = 0;
  // Starts the command in a session of its own (it outlives this process) and
  // does not wait for it.
  virtual Status spawn_detached(const Command& cmd) = 0;
  // Whether a program of this name can be started (found in PATH, or a path
  // to an executable file).
  virtual bool has_program(const std::string& program) const = 0;
};

// posix_spawnp with the arguments as given; stdin and stdout/stderr on /dev/null.
// Detached children are reaped by whoever inherits them: this process does
// not wait for them.
class PosixProcessRunner final : public ProcessRunner {
 public:
  Result<int> run(const Command& cmd) override;
  Status spawn_detached(const Command& cmd) override;
  bool has_program(const std::string& program) const override;
};

}  // namespace tovra
