/*
 * Gives each test a throwaway directory with a vault and a data store opened over it. Setup ends
 * in reopen(), which tests also call to play the next run: the files, key protector, clock and
 * event proxy stay, while what the store held in memory goes.
 */
#include "data_fixture.h"

#include <cstdlib>
#include <filesystem>

#include "core/files.h"

namespace tovra::testing {

void DataDirTest::SetUp() {
  const char* base = std::getenv("TOVRA_TEST_TMP");
  std::string root = base && *base ? base : files::temp_dir();
  files::make_dirs(root);
  std::string tmpl = files::join(root, "data-XXXXXX");
  ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
  dir_ = tmpl;
  reopen();
}

void DataDirTest::TearDown() {
  store_.reset();
  vault_.reset();
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

std::string DataDirTest::path(const char* name) const { return files::join(dir_, name); }

DataStore& DataDirTest::reopen() {
  // The store was built on the vault, so it has to go first.
  store_.reset();
  vault_ = std::make_unique<Vault>(dir_, protector_);
  store_ = std::make_unique<DataStore>(dir_, *vault_, clock_, &proxy_);
  return *store_;
}

}  // namespace tovra::testing
