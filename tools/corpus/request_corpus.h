#pragma once
// Request files in the format of the shared request corpus: tab-separated,
// a header row naming the columns, then one request per row.
#include <optional>
#include <string_view>
#include <vector>

#include "blocker/engine/engine.h"

namespace tovra::corpus {

struct Row {
  std::string_view type, url, source;  // views into the file's text
  int reference = -1;                  // the "ubo" column: 1 blocked, 0 not, -1 absent
  blocker::Request request() const;
};

// The rows of a request file; nothing when the header lacks a type, url or
// source column. Rows with too few columns are passed over.
std::optional<std::vector<Row>> parse(std::string_view text);

}  // namespace tovra::corpus
