#include "blocker/engine/lazy_regex.h"

#include <re2/re2.h>

#include "blocker/engine/backtrack_regex.h"

namespace tovra::blocker {

LazyRegex::LazyRegex() = default;
LazyRegex::~LazyRegex() = default;
LazyRegex::LazyRegex(LazyRegex&&) noexcept = default;
LazyRegex& LazyRegex::operator=(LazyRegex&&) noexcept = default;

bool LazyRegex::search(std::string_view pattern, bool case_sensitive, std::string_view text) {
  if (kind_ == Kind::kUntried) {
    RE2::Options o;
    o.set_log_errors(false);
    o.set_case_sensitive(case_sensitive);
    o.set_max_mem(1 << 20);
    auto re = std::make_unique<RE2>(re2::StringPiece(pattern.data(), pattern.size()), o);
    if (re->ok()) {
      fast_ = std::move(re);
      kind_ = Kind::kFast;
    } else if ((slow_ = BacktrackRegex::compile(pattern, case_sensitive))) {
      kind_ = Kind::kSlow;
    } else {
      kind_ = Kind::kInvalid;
    }
  }
  switch (kind_) {
    case Kind::kFast:
      return RE2::PartialMatch(re2::StringPiece(text.data(), text.size()), *fast_);
    case Kind::kSlow:
      return slow_->search(text);
    default:
      return false;
  }
}

std::size_t LazyRegex::memory_bytes() const {
  if (fast_) return static_cast<std::size_t>(fast_->ProgramSize()) * 16 + sizeof(re2::RE2);
  if (slow_) return slow_->memory_bytes();
  return 0;
}

}  // namespace tovra::blocker
