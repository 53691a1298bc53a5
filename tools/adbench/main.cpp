// tovra-adbench: builds the filter engine from a lists folder, round-trips it
// through its serialised form and times the request query over a request file.
// The last line of output is one JSON object with the figures.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "blocker/engine/engine.h"
#include "coverage.h"
#include "blocker/lists.h"
#include "core/files.h"
#include "corpus/request_corpus.h"

using namespace tovra;
using namespace tovra::blocker;

namespace {

double ms_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

void usage() {
  std::fprintf(stderr,
               "usage: tovra-adbench --lists DIR --requests FILE.tsv [--repeat N] [--diff] [--slowest N]\n"
               "       tovra-adbench --coverage [LIST.txt | DIR ...]\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--coverage") == 0) {
    return adbench::print_coverage(std::vector<std::string>(argv + 2, argv + argc));
  }
  std::string lists_dir, requests_path;
  int repeat = 5;
  bool diff = false;
  int slowest = 0;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--lists" && i + 1 < argc) lists_dir = argv[++i];
    else if (a == "--requests" && i + 1 < argc) requests_path = argv[++i];
    else if (a == "--repeat" && i + 1 < argc) repeat = std::max(1, std::atoi(argv[++i]));
    else if (a == "--diff") diff = true;
    else if (a == "--slowest" && i + 1 < argc) slowest = std::max(0, std::atoi(argv[++i]));
    else {
      usage();
      return 2;
    }
  }
  if (lists_dir.empty() || requests_path.empty()) {
    usage();
    return 2;
  }

  const ListTexts lists = read_lists(lists_dir);
  auto requests_text = files::read(requests_path);
  if (!requests_text) {
    std::fprintf(stderr, "cannot read %s\n", requests_path.c_str());
    return 1;
  }

  BuildStats stats;
  auto t0 = std::chrono::steady_clock::now();
  std::unique_ptr<Engine> built = Engine::build(lists.inputs, &stats);
  double build_ms = ms_since(t0);
  std::string bytes(built->serialized());
  built.reset();

  std::string cache = files::join(files::temp_dir(), "tovra-adbench-engine.bin");
  if (!files::write(cache, bytes).is_ok()) {
    std::fprintf(stderr, "cannot write %s\n", cache.c_str());
    return 1;
  }
  t0 = std::chrono::steady_clock::now();
  Result<std::unique_ptr<Engine>> loaded = Engine::load_file(cache);
  double load_ms = ms_since(t0);
  files::remove(cache);
  if (!loaded.is_ok()) {
    std::fprintf(stderr, "the engine rejected its own image: %s\n", loaded.status().to_string().c_str());
    return 1;
  }
  std::unique_ptr<Engine> engine = std::move(loaded).value();
  t0 = std::chrono::steady_clock::now();
  load_resources(*engine, lists_dir);
  double resources_ms = ms_since(t0);
  EngineMatcher matcher(std::move(engine));

  std::optional<std::vector<corpus::Row>> parsed = corpus::parse(*requests_text);
  if (!parsed) {
    std::fprintf(stderr, "the request file needs type, url and source columns\n");
    return 1;
  }
  const std::vector<corpus::Row>& rows = *parsed;
  const bool with_reference = !rows.empty() && rows.front().reference >= 0;

  std::vector<std::uint8_t> decision(rows.size(), 0);
  std::vector<double> best(rows.size(), 1e30);  // fastest time of each request
  std::vector<double> samples;
  samples.reserve(rows.size() * static_cast<std::size_t>(repeat));
  // Thread CPU time as well, over the whole run: on a shared machine the wall
  // clock also counts the time the thread waited for a core. It is not read
  // per request: that clock is a system call, and entering the kernel
  // between requests disturbs the caches and branch predictors of the very
  // code being timed.
  auto cpu_now = [] {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
  };
  const double cpu_start = cpu_now();
  for (int rep = 0; rep < repeat; ++rep) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const corpus::Row& row = rows[i];
      auto a = std::chrono::steady_clock::now();
      const Request req = row.request();
      bool blocked = matcher.matches(req);
      auto b = std::chrono::steady_clock::now();
      samples.push_back(std::chrono::duration<double, std::micro>(b - a).count());
      best[i] = std::min(best[i], samples.back());
      if (rep == 0) decision[i] = blocked;
    }
  }
  // The loop's own work (two clock reads and the bookkeeping per request)
  // counts here too, so this is a little above the engine's share.
  const double cpu_mean = samples.empty() ? 0.0 : (cpu_now() - cpu_start) / static_cast<double>(samples.size());
  auto mean_of = [](const std::vector<double>& v) {
    double m = 0;
    for (double s : v) m += s;
    return v.empty() ? 0.0 : m / static_cast<double>(v.size());
  };
  double mean = mean_of(samples);
  std::sort(samples.begin(), samples.end());
  auto pct_of = [](const std::vector<double>& sorted, double p) {
    if (sorted.empty()) return 0.0;
    std::size_t k = std::min(sorted.size() - 1, static_cast<std::size_t>(p * static_cast<double>(sorted.size())));
    return sorted[k];
  };
  auto pct = [&](double p) { return pct_of(samples, p); };

  // What a request the rules let through costs in parameter rules on top,
  // and how many of them lose parameters.
  std::vector<double> param_samples;
  param_samples.reserve(rows.size());
  std::size_t stripped = 0;
  std::vector<double> stand_in_samples;
  std::size_t stood_in = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (decision[i]) {
      // A blocked request asks which stand-in answers it.
      const Request req = rows[i].request();
      auto a = std::chrono::steady_clock::now();
      stood_in += matcher.stand_in(req).has_value();
      auto b = std::chrono::steady_clock::now();
      stand_in_samples.push_back(std::chrono::duration<double, std::micro>(b - a).count());
      continue;
    }
    const Request req = rows[i].request();
    auto a = std::chrono::steady_clock::now();
    const bool changed = matcher.strip_params(req).has_value();
    auto b = std::chrono::steady_clock::now();
    param_samples.push_back(std::chrono::duration<double, std::micro>(b - a).count());
    stripped += changed;
  }
  const double param_mean = mean_of(param_samples);
  std::sort(param_samples.begin(), param_samples.end());
  const double stand_in_mean = mean_of(stand_in_samples);
  std::sort(stand_in_samples.begin(), stand_in_samples.end());

  std::size_t blocked = 0, agree = 0, with_ubo = 0, http = 0, agree_http = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    blocked += decision[i];
    if (rows[i].reference < 0) continue;
    ++with_ubo;
    bool same = decision[i] == rows[i].reference;
    agree += same;
    if (rows[i].source.substr(0, 4) == "http") {
      ++http;
      agree_http += same;
    }
    if (diff && !same) {
      std::printf("diff ours=%d ubo=%d %.*s %.*s %.*s\n", decision[i], rows[i].reference,
                  static_cast<int>(rows[i].type.size()), rows[i].type.data(),
                  static_cast<int>(rows[i].url.size()), rows[i].url.data(),
                  static_cast<int>(rows[i].source.size()), rows[i].source.data());
    }
  }
  if (slowest > 0) {
    std::vector<std::size_t> order(rows.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) { return best[x] > best[y]; });
    for (int k = 0; k < slowest && k < static_cast<int>(order.size()); ++k) {
      const corpus::Row& r = rows[order[k]];
      std::printf("slow %.2f us %.*s %.*s\n", best[order[k]], static_cast<int>(r.type.size()), r.type.data(),
                  static_cast<int>(std::min<std::size_t>(r.url.size(), 160)), r.url.data());
    }
  }
  std::fprintf(stderr,
               "rules: network %zu (host-only %zu, regex %zu, tokenless %zu), cosmetic %zu, "
               "scriptlets %zu, parameter rules %zu, document policies %zu, skipped %zu, unsupported %zu, badfiltered %zu; "
               "resources %.1f ms\n",
               stats.network, stats.host_only, stats.regex, stats.tokenless, stats.cosmetic,
               stats.scriptlets, stats.params, stats.policies, stats.skipped, stats.unsupported, stats.badfiltered,
               resources_ms);
  std::printf("{\"build_ms\":%.1f,\"serialized_bytes\":%zu,\"load_ms\":%.2f,\"memory_mb\":%.2f,"
              "\"median_us\":%.3f,\"p99_us\":%.3f,\"mean_us\":%.3f,\"blocked\":%zu,\"requests\":%zu",
              build_ms, bytes.size(), load_ms,
              static_cast<double>(matcher.engine().memory_bytes() + matcher.memory_bytes()) / (1024.0 * 1024.0), pct(0.5), pct(0.99),
              mean, blocked, rows.size());
  std::printf(",\"cpu_mean_us\":%.3f", cpu_mean);
  std::printf(",\"params_stripped\":%zu,\"params_median_us\":%.3f,\"params_p99_us\":%.3f,\"params_mean_us\":%.3f",
              stripped, pct_of(param_samples, 0.5), pct_of(param_samples, 0.99), param_mean);
  std::printf(",\"stand_ins\":%zu,\"stand_in_median_us\":%.3f,\"stand_in_p99_us\":%.3f,\"stand_in_mean_us\":%.3f",
              stood_in, pct_of(stand_in_samples, 0.5), pct_of(stand_in_samples, 0.99), stand_in_mean);
  if (with_reference) {
    std::printf(",\"agree_ubo\":%.5f,\"agree_ubo_http\":%.5f",
                with_ubo ? static_cast<double>(agree) / static_cast<double>(with_ubo) : 0.0,
                http ? static_cast<double>(agree_http) / static_cast<double>(http) : 0.0);
  }
  std::printf("}\n");
  return 0;
}
