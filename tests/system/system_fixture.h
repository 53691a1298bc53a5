/*
 * Gives a test real files in a folder of its own and a fake for starting processes. TempTree makes
 * its folder when built and deletes it when it goes out of scope, and files_under turns what is
 * there into a set that tests can compare. RecordingRunner keeps the commands the code under test
 * asked for, in call order, without starting a program.
 */
#pragma once
// Helpers of the system tests: a throw-away folder, file helpers and a
// process runner that records instead of running.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/files.h"
#include "system/process_runner.h"

namespace tovra::testing {

class TempTree {
 public:
  TempTree() {
    const char* base = std::getenv("TOVRA_TEST_TMP");
    std::string root = base && *base ? base : files::temp_dir();
    files::make_dirs(root);
    std::string tmpl = files::join(root, "system-XXXXXX");
    // mkdtemp writes the chosen name over the X's in tmpl itself, so it needs a writable buffer.
    // On failure path_ stays empty, which the destructor checks before it deletes.
    if (::mkdtemp(tmpl.data())) path_ = tmpl;
  }
  ~TempTree() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  std::string at(const std::string& rel) const { return path_ + "/" + rel; }
  // Writes `text` at `rel`, making the folders on the way.
  std::string put(const std::string& rel, const std::string& text = "x") const {
    const std::string p = at(rel);
    files::make_dirs(std::filesystem::path(p).parent_path().string());
    EXPECT_TRUE(files::write(p, text).is_ok()) << p;
    return p;
  }

 private:
  std::string path_;
};

// Every file and link under `root` (relative names), folders left out.
inline std::set<std::string> files_under(const std::string& root) {
  std::set<std::string> out;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // is_directory looks through a link, so a link to a folder needs the is_symlink test to be
    // counted.
    if (!it->is_directory(ec) || it->is_symlink(ec))
      out.insert(std::filesystem::relative(it->path(), root).string());
  }
  return out;
}

inline bool exists_nofollow(const std::string& p) {
  // lstat looks at the link itself, so a dangling link still exists here.
  struct stat st{};
  return ::lstat(p.c_str(), &st) == 0;
}

struct RecordingRunner final : ProcessRunner {
  struct Run {
    Command cmd;
    bool detached;
  };
  std::vector<Run> runs;
  std::set<std::string> programs;  // what has_program finds
  std::function<Result<int>(const Command&)> on_run;  // default: exit 0

  Result<int> run(const Command& cmd) override {
    runs.push_back({cmd, false});
    // The command is recorded before on_run is called, so a run that on_run makes fail still shows
    // up in runs.
    return on_run ? on_run(cmd) : Result<int>(0);
  }
  Status spawn_detached(const Command& cmd) override {
    runs.push_back({cmd, true});
    return Status::ok();
  }
  bool has_program(const std::string& p) const override { return programs.count(p) > 0; }
  std::vector<std::vector<std::string>> args_of(const std::string& program) const {
    std::vector<std::vector<std::string>> out;
    for (const auto& r : runs)
      if (r.cmd.program == program) out.push_back(r.cmd.args);
    return out;
  }
};

}  // namespace tovra::testing
