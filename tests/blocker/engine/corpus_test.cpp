// Agreement with a reference engine on real lists and real requests. Skipped
// where the shared data folder is absent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "blocker/engine/engine.h"
#include "blocker/lists.h"
#include "core/files.h"
#include "corpus/request_corpus.h"

namespace tovra::blocker {
namespace {

TEST(Corpus, AgreesWithReferenceOnPagesWithAnAddress) {
  const std::string data = TOVRA_SHARED_DATA;
  const ListTexts lists = read_lists(files::join(data, "filters"));
  if (lists.inputs.size() != FILTER_LISTS.size()) GTEST_SKIP() << "no shared filter lists";
  auto tsv = files::read(files::join(data, "requests/requests-dev.tsv"));
  if (!tsv) GTEST_SKIP() << "no request corpus";
  auto rows = corpus::parse(*tsv);
  ASSERT_TRUE(rows.has_value());
  auto built = Engine::build(lists.inputs);
  ASSERT_NE(built, nullptr);
  EngineMatcher e(std::move(built));

  std::size_t http = 0, agree = 0;
  for (const corpus::Row& row : *rows) {
    if (row.source.substr(0, 4) != "http") continue;
    ++http;
    agree += e.matches(row.request()) == (row.reference == 1);
  }
  ASSERT_GT(http, 10000u);
  double rate = static_cast<double>(agree) / static_cast<double>(http);
  EXPECT_GE(rate, 0.999) << agree << " of " << http << " of " << rows->size();
}

}  // namespace
}  // namespace tovra::blocker
