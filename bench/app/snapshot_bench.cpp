// Building and serialising the toolbar snapshot, as every push does.
#include <benchmark/benchmark.h>

#include "app/app_state.h"
#include "app/snapshot.h"
#include "data/data_store.h"

namespace tovra {
namespace {

void fill_hundred_tabs(AppState& s) {
  for (int i = 0; i < 100; ++i) {
    Tab t;
    t.id = static_cast<std::uint64_t>(i + 1);
    t.url = "https://www.example" + std::to_string(i) + ".com/articles/2024/some-long-path?q=" +
            std::to_string(i);
    t.title = "An article title of ordinary length, number " + std::to_string(i);
    t.icon = "https://www.example" + std::to_string(i) + ".com/favicon.ico";
    t.group = static_cast<std::uint8_t>(i % 7);
    t.pinned = i < 3;
    t.state = i % 3 == 0 ? TabState::kAwake : i % 3 == 1 ? TabState::kAsleep : TabState::kOff;
    s.tabs.push_back(std::move(t));
  }
  for (int g = 1; g <= 6; ++g) s.groups.set_name(g, "Group " + std::to_string(g));
  s.active = 50;
  s.blocked_counts[51] = 17;
}

void BM_Snapshot100Tabs(benchmark::State& state) {
  AppState s;
  fill_hundred_tabs(s);
  SnapshotInputs in;
  in.lang = "en";
  in.bookmarks_bar = true;
  for (int i = 0; i < 40; ++i)
    in.bar.push_back({"https://bookmark" + std::to_string(i) + ".org/", "Bookmark " + std::to_string(i), 0});
  for (auto _ : state) {
    TabCount count;
    std::string js = snapshot_script(build_snapshot(s, in, &count));
    benchmark::DoNotOptimize(js);
  }
}
BENCHMARK(BM_Snapshot100Tabs);

}  // namespace
}  // namespace tovra

