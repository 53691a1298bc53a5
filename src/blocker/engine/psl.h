#pragma once
#include <string_view>

struct psl_ctx_st;

namespace tovra::blocker {

// Registrable domains from the system's public suffix list (Debian's
// publicsuffix data through libpsl), with the library's built-in copy as a
// fallback when the file is missing.
class PublicSuffixList {
 public:
  PublicSuffixList();
  ~PublicSuffixList();
  PublicSuffixList(const PublicSuffixList&) = delete;
  PublicSuffixList& operator=(const PublicSuffixList&) = delete;

  // The registrable domain of a lower-case host ("a.b.example.co.uk" ->
  // "example.co.uk"), a view into `host`. An IP address, a host that is
  // itself a public suffix, or one the list cannot place gives the host.
  std::string_view registrable(std::string_view host) const;

 private:
  const psl_ctx_st* ctx_ = nullptr;
  bool owned_ = false;
};

// True for dotted IPv4 text or a bracketed / colon-holding IPv6 literal.
bool is_ip_address(std::string_view host);

}  // namespace tovra::blocker
