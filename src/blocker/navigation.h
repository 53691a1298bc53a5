#pragma once
// Top-level navigation rules: the https upgrade with its memory of upgraded
// and user-allowed hosts, and the removal of tracking parameters.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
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
  // Hosts that sent an upgraded navigation back to plain http: they are not
  // upgraded again in this run, so a site that insists on http cannot loop.
  void note_refused(std::string_view host);
  bool refused(std::string_view host) const;
  // The host a tab's navigation was just upgraded for, until the tab's next
  // navigation that is not a redirect ("" when none).
  void set_pending(std::uint64_t tab_id, std::string_view host);
  std::string pending(std::uint64_t tab_id) const;
  void forget_tab(std::uint64_t tab_id);

 private:
  mutable std::mutex allowed_mu_, upgraded_mu_;
  std::vector<std::string> allowed_;   // GUARDED_BY(allowed_mu_)
  std::vector<std::string> upgraded_;  // GUARDED_BY(upgraded_mu_)
  std::vector<std::string> refused_;   // GUARDED_BY(upgraded_mu_)
  std::unordered_map<std::uint64_t, std::string> pending_;  // GUARDED_BY(upgraded_mu_)
};

// What the caller knows of a navigation besides its address.
struct NavigationFacts {
  std::uint64_t tab_id = 0;
  // The server answered the tab's previous navigation with a redirect to this one.
  bool redirect = false;
};

// Hosts never upgraded: loopback, unspecified, private and link-local
// addresses, single-label names, ".local" and ".localhost". `host` is
// lower-cased; IPv6 literals keep their brackets.
bool is_local_network_host(std::string_view host);

// The rules run for every top-level navigation of a content tab, after the
// site-script step. A redirect back to plain http of the host just upgraded
// in the same tab ends the upgrade for that host and goes to the not-secure
// page, as a failed upgrade does.
NavigationDecision navigation_rules(const PublishedSettings& settings, UpgradeState& state,
                                    std::string_view url, const NavigationFacts& facts = {});

// The not-secure page for a navigation whose address the upgrade produced
// and that failed with a certificate or connection error, or nothing (the web
// engine's own error page stays).
std::optional<std::string> navigation_failure(const UpgradeState& state, NavigationError error,
                                              std::string_view current_url);

}  // namespace tovra::blocker
