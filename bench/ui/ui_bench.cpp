// The page server's library document and the address bar's suggestion pass
// over a full profile: 3 000 history entries, 500 or 1 000 bookmarks.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/clock.h"
#include "core/files.h"
#include "core/vault.h"
#include "data/data_store.h"
#include "settings/settings.h"
#include "ui/address_bar.h"
#include "system/unavailable_system.h"
#include "ui/page_server.h"
#include "update/unavailable_updater.h"
#include "support/job_limits_fake.h"
#include "support/memory_protector.h"

namespace tovra {
namespace {

// A profile in a fresh temporary directory, filled through the store's own API.
struct Profile {
  explicit Profile(int bookmarks) {
    std::string tmpl = files::join(files::temp_dir(), "tovra-bench-XXXXXX");
    dir = ::mkdtemp(tmpl.data()) ? tmpl : files::temp_dir();
    vault = std::make_unique<Vault>(dir, protector);
    data = std::make_unique<DataStore>(dir, *vault, clock);
    settings = std::make_unique<SettingsStore>(dir, job_limits);
    const char* words[] = {"news", "docs", "mail", "shop", "video", "maps", "wiki", "forum"};
    for (int i = 0; i < 3000; ++i) {
      clock.set_unix(1'700'000'000 + i * 37);
      std::string w = words[i % 8];
      data->add_visit("https://www." + w + std::to_string(i % 300) + ".example.com/articles/" +
                          std::to_string(i) + "?ref=home",
                      "Article " + std::to_string(i) + " about " + w + " and other Things");
    }
    for (int i = 0; i < bookmarks; ++i) {
      std::string w = words[(i * 3) % 8];
      data->toggle_bookmark("https://" + w + ".bookmarks" + std::to_string(i) + ".org/page",
                            "Saved " + w + " page " + std::to_string(i));
    }
  }
  ~Profile() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  std::string dir;
  MemoryProtector protector;
  FakeClock clock;
  std::unique_ptr<Vault> vault;
  std::unique_ptr<DataStore> data;
  RecordingJobLimits job_limits;
  std::unique_ptr<SettingsStore> settings;
};

void BM_DataLibrary(benchmark::State& state) {
  Profile p(500);
  LoopCounters tabs;
  ResourceFigures usage;
  UnavailableUpdater updater;
  UnavailableSystem system;
  UnavailableImporter importer;
  PageServerInputs in{*p.settings, *p.data, tabs, usage, updater, system, importer, {}};
  std::size_t bytes = 0;
  for (auto _ : state) {
    PageResponse r = serve({"http://tovra.localhost/data/library"}, in);
    bytes = r.body.size();
    benchmark::DoNotOptimize(r.body.data());
  }
  state.counters["body_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_DataLibrary)->Unit(benchmark::kMicrosecond);

void BM_UpdateSuggestions(benchmark::State& state, const char* typed) {
  Profile p(1000);
  SuggestionLayout layout{1280, 85, false};
  std::size_t rows = 0;
  for (auto _ : state) {
    SuggestionUpdate up = update_suggestions(typed, *p.data, layout, 1'700'200'000);
    rows = up.state.rows.size();
    benchmark::DoNotOptimize(up.list_json.data());
  }
  state.counters["rows"] = static_cast<double>(rows);
}
// One broad word (matches nearly everything), two words, and a miss.
BENCHMARK_CAPTURE(BM_UpdateSuggestions, broad, "e")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_UpdateSuggestions, two_words, "news article")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_UpdateSuggestions, miss, "zzqx")->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tovra

BENCHMARK_MAIN();
