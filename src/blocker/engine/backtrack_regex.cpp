#include "blocker/engine/backtrack_regex.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace tovra::blocker {
namespace {
// Enough for every such rule of the public lists on any real address, and
// small enough that a hostile address cannot stall the request path.
constexpr std::uint32_t kMatchLimit = 100000;
constexpr std::uint32_t kDepthLimit = 2000;
}  // namespace

struct BacktrackRegex::Handles {
  pcre2_code* code = nullptr;
  pcre2_match_data* data = nullptr;
  pcre2_match_context* context = nullptr;
  ~Handles() {
    pcre2_match_context_free(context);
    pcre2_match_data_free(data);
    pcre2_code_free(code);
  }
};

BacktrackRegex::BacktrackRegex(std::unique_ptr<Handles> h) : h_(std::move(h)) {}
BacktrackRegex::~BacktrackRegex() = default;

std::unique_ptr<BacktrackRegex> BacktrackRegex::compile(std::string_view pattern, bool case_sensitive) {
  auto h = std::make_unique<Handles>();
  int error = 0;
  PCRE2_SIZE offset = 0;
  const std::uint32_t options = (case_sensitive ? 0 : PCRE2_CASELESS) | PCRE2_NO_UTF_CHECK;
  h->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), options, &error,
                          &offset, nullptr);
  if (!h->code) return nullptr;
  // Without JIT (refused by some kernels' memory rules) it still matches, only slower.
  (void)pcre2_jit_compile(h->code, PCRE2_JIT_COMPLETE);
  h->data = pcre2_match_data_create_from_pattern(h->code, nullptr);
  h->context = pcre2_match_context_create(nullptr);
  if (!h->data || !h->context) return nullptr;
  pcre2_set_match_limit(h->context, kMatchLimit);
  pcre2_set_depth_limit(h->context, kDepthLimit);
  return std::unique_ptr<BacktrackRegex>(new BacktrackRegex(std::move(h)));
}

bool BacktrackRegex::search(std::string_view text) const {
  const int rc = pcre2_match(h_->code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0, h_->data,
                             h_->context);
  return rc >= 0;  // a budget exceeded is an error code: no match
}

std::size_t BacktrackRegex::memory_bytes() const {
  std::size_t n = sizeof(*this) + sizeof(Handles);
  std::size_t size = 0;
  if (pcre2_pattern_info(h_->code, PCRE2_INFO_SIZE, &size) == 0) n += size;
  if (pcre2_pattern_info(h_->code, PCRE2_INFO_JITSIZE, &size) == 0) n += size;
  return n;
}

}  // namespace tovra::blocker
