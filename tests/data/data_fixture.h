#pragma once
// A fresh data directory, a vault with an in-memory key protector, a fake
// clock and a recording event proxy: everything a DataStore needs in a test.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "api/events.h"
#include "core/clock.h"
#include "core/vault.h"
#include "data/data_store.h"
#include "support/memory_protector.h"

namespace tovra::testing {

// EXPECT_TRUE(IsOk(s)) shows the Status when it fails.
inline ::testing::AssertionResult IsOk(const Status& s) {
  if (s.is_ok()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << s.to_string();
}

// Protects by prefixing a marker: enough for the vault to make and reopen its key.
class RecordingProxy final : public EventProxy {
 public:
  void post(AppEvent event) override { events.push_back(std::move(event)); }
  std::vector<AppEvent> events;
};

class DataDirTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::string path(const char* name) const;
  // A new store over the same directory (as the next run would see it).
  DataStore& reopen();
  DataStore& store() { return *store_; }

  std::string dir_;
  MemoryProtector protector_;
  std::unique_ptr<Vault> vault_;
  FakeClock clock_{1'000'000, 1'700'000'000};
  RecordingProxy proxy_;
  std::unique_ptr<DataStore> store_;
};

}  // namespace tovra::testing
