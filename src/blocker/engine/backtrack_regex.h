#pragma once
// The second regular-expression matcher, for the few list rules the fast one
// refuses (lookaround, back-references). Backtracking can be slow, so each
// match is bounded: a match that runs past its budget counts as no match.
// Thread: one caller at a time (it keeps its match scratch).
#include <cstddef>
#include <memory>
#include <string_view>

namespace tovra::blocker {

class BacktrackRegex {
 public:
  // Nothing when the pattern is not a valid expression here either.
  static std::unique_ptr<BacktrackRegex> compile(std::string_view pattern, bool case_sensitive);
  ~BacktrackRegex();
  BacktrackRegex(const BacktrackRegex&) = delete;
  BacktrackRegex& operator=(const BacktrackRegex&) = delete;

  // True when the pattern matches somewhere in `text`.
  bool search(std::string_view text) const;
  std::size_t memory_bytes() const;

 private:
  struct Handles;
  explicit BacktrackRegex(std::unique_ptr<Handles> h);
  std::unique_ptr<Handles> h_;
};

}  // namespace tovra::blocker
