// The store's hot paths at its limits: a page load once history is full
// (scan, append, trim) and the sealed save of a full history.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/clock.h"
#include "core/files.h"
#include "core/vault.h"
#include "data/data_store.h"
#include "support/memory_protector.h"

namespace tovra {
namespace {

struct FullHistory {
  FullHistory() {
    std::string tmpl = files::join(files::temp_dir(), "tovra-bench-XXXXXX");
    dir = ::mkdtemp(tmpl.data()) ? tmpl : files::temp_dir();
    vault = std::make_unique<Vault>(dir, protector);
    data = std::make_unique<DataStore>(dir, *vault, clock);
    for (int i = 0; i < 3000; ++i) {
      clock.set_unix(1'700'000'000 + i);
      data->add_visit("https://site" + std::to_string(i) + ".example.com/some/path?id=" +
                          std::to_string(i),
                      "A page title of ordinary length, number " + std::to_string(i));
    }
  }
  ~FullHistory() {
    data.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::string dir;
  MemoryProtector protector;
  FakeClock clock;
  std::unique_ptr<Vault> vault;
  std::unique_ptr<DataStore> data;
};

void BM_AddVisitNewAddressAtCap(benchmark::State& state) {
  FullHistory h;
  std::int64_t t = 1'700'010'000;
  int i = 0;
  for (auto _ : state) {
    h.clock.set_unix(++t);
    h.data->add_visit("https://new" + std::to_string(++i) + ".example.com/", "New");
  }
}
BENCHMARK(BM_AddVisitNewAddressAtCap)->Unit(benchmark::kMicrosecond);

void BM_AddVisitKnownAddress(benchmark::State& state) {
  FullHistory h;
  for (auto _ : state) h.data->add_visit("https://site2999.example.com/some/path?id=2999", "");
}
BENCHMARK(BM_AddVisitKnownAddress)->Unit(benchmark::kMicrosecond);

void BM_SaveFullHistorySealed(benchmark::State& state) {
  FullHistory h;
  if (!h.data->save_dirty().is_ok()) state.SkipWithError("save failed");
  for (auto _ : state) {
    h.data->delete_visit("https://absent/");  // marks history dirty, changes nothing
    if (!h.data->save_dirty().is_ok()) {
      state.SkipWithError("save failed");
      break;
    }
  }
}
BENCHMARK(BM_SaveFullHistorySealed)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tovra

BENCHMARK_MAIN();
