#include "coverage.h"

#include <cstdio>
#include <memory>

#include "blocker/engine/engine.h"
#include "blocker/engine/rule_coverage.h"
#include "blocker/lists.h"
#include "core/files.h"

namespace tovra::adbench {
namespace {

using namespace tovra::blocker;

// The lists of the request corpus on the benchmark machines.
constexpr const char* kDefaultLists = "/work/shared/data/filters";

std::string base_name(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string dir_name(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

}  // namespace

int print_coverage(const std::vector<std::string>& given) {
  std::vector<std::string> paths = given;
  if (paths.empty()) paths.push_back(kDefaultLists);
  // A folder stands for the six lists in it, in build order.
  std::vector<std::string> files_in;
  std::string resources_dir;
  for (const std::string& p : paths) {
    if (files::exists(p) && !files::is_regular_file(p)) {
      for (const ListSource& l : FILTER_LISTS) {
        if (files::is_regular_file(files::join(p, l.file))) files_in.push_back(files::join(p, l.file));
      }
      if (resources_dir.empty()) resources_dir = p;
    } else {
      files_in.push_back(p);
      if (resources_dir.empty()) resources_dir = dir_name(p);
    }
  }
  std::vector<std::string> texts;
  std::vector<std::pair<std::string, std::uint8_t>> names;  // file, permission
  for (const std::string& p : files_in) {
    auto text = files::read(p);
    if (!text) {
      std::fprintf(stderr, "cannot read %s\n", p.c_str());
      return 1;
    }
    texts.push_back(std::move(*text));
    names.push_back({p, list_permission(base_name(p))});
    std::printf("list %s%s\n", p.c_str(), names.back().second & 1 ? " (trusted)" : "");
  }
  std::printf("\n");
  std::vector<ListInput> inputs;
  for (std::size_t i = 0; i < texts.size(); ++i) inputs.push_back({texts[i], names[i].second});

  BuildStats stats;
  std::unique_ptr<Engine> engine = Engine::build(inputs, &stats);
  load_resources(*engine, resources_dir);
  const RuleCoverage& cov = stats.coverage;

  std::printf("%-40s %9s %9s %9s %11s %9s\n", "feature", "rules", "applied", "skipped", "unsupported", "broken");
  std::size_t total[kOutcomeCount] = {};
  for (std::size_t i = 0; i < kFeatureCount; ++i) {
    const auto f = static_cast<Feature>(i);
    const std::string name(feature_name(f));
    std::printf("%-40s %9zu %9zu %9zu %11zu %9zu\n", name.c_str(), cov.rules(f), cov.at(f, Outcome::kApplied),
                cov.at(f, Outcome::kSkipped), cov.at(f, Outcome::kUnsupported), cov.at(f, Outcome::kBroken));
    for (std::size_t o = 0; o < kOutcomeCount; ++o) total[o] += cov.counts[i][o];
  }
  std::printf("%-40s %9zu %9zu %9zu %11zu %9zu\n", "all lines", cov.lines(), total[0], total[1], total[2], total[3]);
  std::printf("\n");
  for (std::size_t i = 0; i < kFeatureCount; ++i) {
    const auto f = static_cast<Feature>(i);
    if (feature_note(f).empty() || cov.rules(f) == cov.at(f, Outcome::kApplied)) continue;
    std::printf("%s: %s\n", std::string(feature_name(f)).c_str(), std::string(feature_note(f)).c_str());
  }
  const std::vector<std::string>& missing = engine->missing_scriptlets();
  std::printf("scriptlets naming a resource missing from %s/resources.json: %zu", resources_dir.c_str(),
              missing.size());
  for (std::size_t i = 0; i < missing.size(); ++i) std::printf("%s%s", i ? ", " : " (", missing[i].c_str());
  std::printf("%s\n", missing.empty() ? "" : ")");
  return 0;
}

}  // namespace tovra::adbench
