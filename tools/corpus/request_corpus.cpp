/*
 * Reads tab-separated request text into rows in a single pass, and converts a row to an engine
 * request on demand. The header line fixes the column positions used for later lines. Rows hold
 * views, so the text must outlive them.
 */
#include "corpus/request_corpus.h"

#include <algorithm>

#include "core/split.h"

namespace tovra::corpus {

blocker::Request Row::request() const {
  return {url, source, blocker::request_type_from_name(type).value_or(blocker::RequestType::kOther)};
}

std::optional<std::vector<Row>> parse(std::string_view text) {
  std::vector<Row> rows;
  int col_type = -1, col_url = -1, col_source = -1, col_ref = -1;
  bool header = true, ok = true;
  std::vector<std::string_view> cols;
  for_each_part(text, '\n', [&](std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || !ok) return;
    cols.clear();
    for_each_part(line, '\t', [&](std::string_view c) { cols.push_back(c); });
    if (header) {
      header = false;
      for (int c = 0; c < static_cast<int>(cols.size()); ++c) {
        if (cols[c] == "type") col_type = c;
        else if (cols[c] == "url") col_url = c;
        else if (cols[c] == "source") col_source = c;
        else if (cols[c] == "ubo") col_ref = c;
      }
      ok = col_type >= 0 && col_url >= 0 && col_source >= 0;
      return;
    }
    // The highest column index sets the minimum width: with ubo at index 5, a line needs six
    // fields. An absent ubo is -1 and leaves the maximum unchanged.
    if (static_cast<int>(cols.size()) <= std::max({col_type, col_url, col_source, col_ref})) return;
    Row r{cols[col_type], cols[col_url], cols[col_source]};
    if (col_ref >= 0) r.reference = cols[col_ref] == "1" ? 1 : 0;
    rows.push_back(r);
  });
  // A header still pending means no non-empty line was found; a valid header alone yields an empty
  // vector instead.
  if (!ok || header) return std::nullopt;
  return rows;
}

}  // namespace tovra::corpus
