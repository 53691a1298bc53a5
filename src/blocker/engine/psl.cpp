#include "blocker/engine/psl.h"

#include <libpsl.h>

#include <cstring>

namespace tovra::blocker {

PublicSuffixList::PublicSuffixList() {
  psl_ctx_t* latest = psl_latest(nullptr);
  if (latest) {
    ctx_ = latest;
    owned_ = true;
  } else {
    ctx_ = psl_builtin();
  }
}

PublicSuffixList::~PublicSuffixList() {
  if (owned_) psl_free(const_cast<psl_ctx_t*>(ctx_));
}

bool is_ip_address(std::string_view h) {
  if (h.empty()) return false;
  if (h.front() == '[' || h.find(':') != std::string_view::npos) return true;
  for (char c : h) {
    if (!((c >= '0' && c <= '9') || c == '.')) return false;
  }
  return true;
}

std::string_view PublicSuffixList::registrable(std::string_view host) const {
  if (host.empty() || host.size() > 253 || !ctx_ || is_ip_address(host)) return host;
  char buf[256];
  std::memcpy(buf, host.data(), host.size());
  buf[host.size()] = '\0';
  const char* r = psl_registrable_domain(ctx_, buf);
  if (!r) return host;
  return host.substr(static_cast<std::size_t>(r - buf));
}

}  // namespace tovra::blocker
