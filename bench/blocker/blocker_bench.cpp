// Filter engine speed on the shared lists and request corpus: build, load,
// per-request query and per-page cosmetic lookup. Skips without the data.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "blocker/engine/engine.h"
#include "core/files.h"

namespace tovra::blocker {
namespace {

struct Data {
  std::vector<std::string> texts;
  std::vector<ListInput> lists;
  std::string tsv;
  std::vector<Request> requests;
  bool ok = false;
};

const Data& data() {
  static Data d = [] {
    Data d;
    const std::string base = TOVRA_SHARED_DATA;
    const char* names[] = {"easylist.txt",       "easyprivacy.txt",    "ublock-filters.txt",
                           "ublock-privacy.txt", "ublock-badware.txt", "annoyances-cookies.txt"};
    d.texts.reserve(6);
    for (const char* n : names) {
      auto t = files::read(files::join(base, std::string("filters/") + n));
      if (!t) return d;
      d.texts.push_back(std::move(*t));
      d.lists.push_back({d.texts.back(), static_cast<std::uint8_t>(std::strncmp(n, "ublock", 6) == 0)});
    }
    auto tsv = files::read(files::join(base, "requests/requests-dev.tsv"));
    if (!tsv) return d;
    d.tsv = std::move(*tsv);
    std::string_view all = d.tsv;
    bool header = true;
    for (std::size_t i = 0; i < all.size();) {
      std::size_t j = all.find('\n', i);
      if (j == std::string_view::npos) j = all.size();
      std::string_view line = all.substr(i, j - i);
      i = j + 1;
      if (header) {
        header = false;
        continue;
      }
      std::size_t a = line.find('\t'), b = line.find('\t', a + 1), c = line.find('\t', b + 1);
      if (c == std::string_view::npos) continue;
      d.requests.push_back({line.substr(a + 1, b - a - 1), line.substr(b + 1, c - b - 1),
                            request_type_from_name(line.substr(0, a)).value_or(RequestType::kOther)});
    }
    d.ok = true;
    return d;
  }();
  return d;
}

const Engine* engine() {
  static std::unique_ptr<Engine> e = data().ok ? Engine::build(data().lists) : nullptr;
  return e.get();
}

void BM_Build(benchmark::State& state) {
  if (!data().ok) return state.SkipWithError("no shared data");
  for (auto _ : state) benchmark::DoNotOptimize(Engine::build(data().lists));
}
BENCHMARK(BM_Build)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Load(benchmark::State& state) {
  if (!engine()) return state.SkipWithError("no shared data");
  std::string path = files::join(files::temp_dir(), "tovra-bench-engine2.bin");
  files::write(path, engine()->serialized());
  for (auto _ : state) benchmark::DoNotOptimize(Engine::load_file(path));
  files::remove(path);
  state.counters["bytes"] = static_cast<double>(engine()->serialized().size());
}
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond);

// One request per iteration, cycling through the corpus.
void BM_Request(benchmark::State& state) {
  if (!engine()) return state.SkipWithError("no shared data");
  const auto& reqs = data().requests;
  std::size_t i = 0, blocked = 0;
  for (auto _ : state) {
    blocked += engine()->matches(reqs[i]);
    if (++i == reqs.size()) i = 0;
  }
  benchmark::DoNotOptimize(blocked);
}
BENCHMARK(BM_Request)->Unit(benchmark::kMicrosecond);

void BM_Cosmetic(benchmark::State& state) {
  if (!engine()) return state.SkipWithError("no shared data");
  const auto& reqs = data().requests;
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(engine()->cosmetic_resources(reqs[i].source));
    i = (i + 97) % reqs.size();
  }
}
BENCHMARK(BM_Cosmetic)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tovra::blocker

BENCHMARK_MAIN();
