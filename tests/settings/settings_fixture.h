#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/files.h"
#include "settings/settings.h"
#include "support/job_limits_fake.h"

namespace tovra {

// A fresh data directory per test, with settings.json helpers and a
// recording JobLimits for the stores made in it.
class SettingsStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* base = std::getenv("TOVRA_TEST_TMP");
    std::string root = base && *base ? base : "/tmp";
    files::make_dirs(root);
    std::string tmpl = files::join(root, "settings-XXXXXX");
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    ::chmod(dir_.c_str(), 0700);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::string file() const { return files::join(dir_, "settings.json"); }
  void write_file(const std::string& text) { ASSERT_TRUE(files::write(file(), text).is_ok()); }
  std::string read_file() const { return files::read(file()).value_or("<missing>"); }

  std::string dir_;
  RecordingJobLimits limits_;
};

}  // namespace tovra
