#pragma once
// Top-level navigation rules: the https upgrade with its memory of upgraded
// and user-allowed hosts, and the removal of tracking parameters.
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/page_policy.h"

namespace tovra {
class PublishedSettings;
}

namespace tovra::blocker {

bool is_tracking_param(std::string_view name);

// The address without its tracking parameters, or nothing when none is there
// (the address is then left byte for byte as it was).
std::optional<std::string> strip_tracking(std::string_view url);

// The two host lists of the https upgrade; each has its own mutex, held for
// one lookup or one append and never together with the other.
class UpgradeState {
 public:
  // HTTP_ALLOWED: the user chose plain http for this host ("httpok").
  void allow_http(std::string_view host);
  bool http_allowed(std::string_view host) const;
  // UPGRADED_HOSTS: hosts the upgrade rewrote in this run.
  void note_upgraded(std::string_view host);
  bool was_upgraded(std::string_view host) const;

 private:
  mutable std::mutex allowed_mu_, upgraded_mu_;
  std::vector<std::string> allowed_;   // GUARDED_BY(allowed_mu_)
  std::vector<std::string> upgraded_;  // GUARDED_BY(upgraded_mu_)
};

// The rules run for every top-level navigation of a content tab, after the
// site-script step.
NavigationDecision navigation_rules(const PublishedSettings& settings, UpgradeState& state,
                                    std::string_view url);

// The not-secure page for a navigation whose address the upgrade produced
// and that failed with a certificate or connection error, or nothing (the web
// engine's own error page stays).
std::optional<std::string> navigation_failure(const UpgradeState& state, NavigationError error,
                                              std::string_view current_url);

}  // namespace tovra::blocker
