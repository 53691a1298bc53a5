#pragma once
// A list rule's regular expression, compiled on first use: by the fast
// matcher where it takes the expression, by the backtracking one for the
// few it refuses (lookaround, back-references); one neither takes never
// matches.
// Thread: its owner's (a matcher's working state).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace re2 {
class RE2;
}

namespace tovra::blocker {

class BacktrackRegex;

class LazyRegex {
 public:
  LazyRegex();
  ~LazyRegex();
  LazyRegex(LazyRegex&&) noexcept;
  LazyRegex& operator=(LazyRegex&&) noexcept;

  // Whether `pattern` finds a match in `text`. REQUIRES: the same pattern
  // and case rule at every call.
  bool search(std::string_view pattern, bool case_sensitive, std::string_view text);
  std::size_t memory_bytes() const;

 private:
  enum class Kind : std::uint8_t { kUntried, kFast, kSlow, kInvalid };
  Kind kind_ = Kind::kUntried;
  std::unique_ptr<re2::RE2> fast_;
  std::unique_ptr<BacktrackRegex> slow_;
};

}  // namespace tovra::blocker
