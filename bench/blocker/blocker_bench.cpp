// Filter engine speed on the shared lists and request corpus: build, load,
// per-request query and per-page cosmetic lookup. Skips without the data.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "blocker/engine/engine.h"
#include "blocker/lists.h"
#include "core/files.h"
#include "corpus/request_corpus.h"

namespace tovra::blocker {
namespace {

struct Data {
  ListTexts lists;
  std::string tsv;
  std::vector<Request> requests;
  bool ok = false;
};

const Data& data() {
  static Data d = [] {
    Data d;
    const std::string base = TOVRA_SHARED_DATA;
    d.lists = read_lists(files::join(base, "filters"));
    auto tsv = files::read(files::join(base, "requests/requests-dev.tsv"));
    if (d.lists.inputs.size() != FILTER_LISTS.size() || !tsv) return d;
    d.tsv = std::move(*tsv);
    auto rows = corpus::parse(d.tsv);
    if (!rows) return d;
    for (const corpus::Row& r : *rows) d.requests.push_back(r.request());
    d.ok = true;
    return d;
  }();
  return d;
}

const std::shared_ptr<const Engine>& engine() {
  static std::shared_ptr<const Engine> e = data().ok ? Engine::build(data().lists.inputs) : nullptr;
  return e;
}

// The benchmark thread's matcher. REQUIRES: engine().
EngineMatcher& matcher() {
  static EngineMatcher m(engine());
  return m;
}

void BM_Build(benchmark::State& state) {
  if (!data().ok) return state.SkipWithError("no shared data");
  for (auto _ : state) benchmark::DoNotOptimize(Engine::build(data().lists.inputs));
}
BENCHMARK(BM_Build)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Load(benchmark::State& state) {
  if (!engine()) return state.SkipWithError("no shared data");
  std::string path = files::join(files::temp_dir(), "tovra-bench-engine2.bin");
  if (!files::write(path, engine()->serialized()).is_ok()) return state.SkipWithError("cannot write the image");
  for (auto _ : state) {
    Result<std::unique_ptr<Engine>> e = Engine::load_file(path);
    if (!e.is_ok()) {
      state.SkipWithError(e.status().to_string().c_str());
      break;
    }
    benchmark::DoNotOptimize(e);
  }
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
    blocked += matcher().matches(reqs[i]);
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
    benchmark::DoNotOptimize(matcher().cosmetic_resources(reqs[i].source));
    i = (i + 97) % reqs.size();
  }
}
BENCHMARK(BM_Cosmetic)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tovra::blocker

BENCHMARK_MAIN();
