// Agreement with a reference engine on real lists and real requests. Skipped
// where the shared data folder is absent.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "blocker/engine/engine.h"
#include "core/files.h"

namespace tovra::blocker {
namespace {

TEST(Corpus, AgreesWithReferenceOnPagesWithAnAddress) {
  const std::string data = TOVRA_SHARED_DATA;
  const char* names[] = {"easylist.txt",       "easyprivacy.txt",    "ublock-filters.txt",
                         "ublock-privacy.txt", "ublock-badware.txt", "annoyances-cookies.txt"};
  std::vector<std::string> texts;
  std::vector<ListInput> inputs;
  texts.reserve(6);
  for (const char* n : names) {
    auto t = files::read(files::join(data, std::string("filters/") + n));
    if (!t) GTEST_SKIP() << "no shared filter lists";
    texts.push_back(std::move(*t));
    inputs.push_back({texts.back(), static_cast<std::uint8_t>(std::strncmp(n, "ublock", 6) == 0)});
  }
  auto tsv = files::read(files::join(data, "requests/requests-dev.tsv"));
  if (!tsv) GTEST_SKIP() << "no request corpus";
  auto e = Engine::build(inputs);
  ASSERT_NE(e, nullptr);

  std::size_t http = 0, agree = 0, rows = 0;
  std::string_view all = *tsv;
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
    std::string_view col[5];
    std::size_t a = 0;
    for (int k = 0; k < 5; ++k) {
      std::size_t b = line.find('\t', a);
      col[k] = line.substr(a, b == std::string_view::npos ? std::string_view::npos : b - a);
      a = b == std::string_view::npos ? line.size() : b + 1;
    }
    ++rows;
    if (col[2].substr(0, 4) != "http") continue;
    ++http;
    auto type = request_type_from_name(col[0]).value_or(RequestType::kOther);
    bool ours = e->matches({col[1], col[2], type});
    agree += ours == (col[3] == "1");
  }
  ASSERT_GT(http, 10000u);
  double rate = static_cast<double>(agree) / static_cast<double>(http);
  EXPECT_GE(rate, 0.999) << agree << " of " << http << " of " << rows;
}

}  // namespace
}  // namespace tovra::blocker
