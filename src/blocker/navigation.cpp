/*
 * Judges a top-level navigation: let it go, send it to another address, or show the not-secure
 * page. navigation_rules tries the https upgrade first and strips tracking parameters only when no
 * upgrade applies, so one call yields at most one redirect. UpgradeState is the memory between
 * calls: what one navigation notes there decides how the tab's redirects and later failures are
 * read. Its lookups compare hosts as plain strings, so callers pass them lower-cased.
 */
#include "blocker/navigation.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "core/split.h"
#include "core/url.h"
#include "settings/settings.h"
#include "core/internal_urls.h"

namespace tovra::blocker {
namespace {

// Whole names, compared after lower-casing, so an entry with a capital letter would match nothing.
constexpr std::array<std::string_view, 24> TRACKING_PARAMS = {
    "fbclid",   "gclid",       "dclid",      "gbraid",     "wbraid",  "msclkid",
    "mc_eid",   "mc_cid",      "igshid",     "igsh",       "_hsenc",  "_hsmi",
    "yclid",    "twclid",      "ttclid",     "vero_id",    "oly_anon_id", "oly_enc_id",
    "rb_clickid", "s_cid",     "srsltid",    "_openstat",  "wickedid", "mkt_tok"};

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return out;
}

bool has(const std::vector<std::string>& list, std::string_view v) {
  return std::find(list.begin(), list.end(), v) != list.end();
}

}  // namespace

bool is_tracking_param(std::string_view name) {
  std::string n = lower(name);
  // A prefix is enough, even on its own: UTM_Source is lowered to utm_source and matches.
  if (n.size() >= 4 && (n.rfind("utm_", 0) == 0 || n.rfind("hsa_", 0) == 0)) return true;
  return std::find(TRACKING_PARAMS.begin(), TRACKING_PARAMS.end(), n) != TRACKING_PARAMS.end();
}

std::optional<std::string> strip_tracking(std::string_view url) {
  // The fragment is cut off first, so a '?' inside it is not taken for the start of a query. It is
  // put back at the end: /p?id=1&gclid=7#top becomes /p?id=1#top.
  std::size_t hash = url.find('#');
  std::string_view base = url.substr(0, hash);
  std::size_t q = base.find('?');
  if (q == std::string_view::npos) return std::nullopt;
  std::string_view prefix = base.substr(0, q), query = base.substr(q + 1);
  std::vector<std::string_view> kept;
  bool dropped = false;
  for_each_part(query, '&', [&](std::string_view part) {
    if (is_tracking_param(part.substr(0, part.find('=')))) {
      dropped = true;
    } else {
      kept.push_back(part);
    }
  });
  if (!dropped) return std::nullopt;
  std::string out(prefix);
  // When nothing is kept the '?' goes too: /p?gclid=7 becomes /p.
  if (!kept.empty()) {
    out += '?';
    for (std::size_t k = 0; k < kept.size(); ++k) {
      if (k) out += '&';
      out += kept[k];
    }
  }
  if (hash != std::string_view::npos) {
    out += '#';
    out += url.substr(hash + 1);
  }
  return out;
}

void UpgradeState::allow_http(std::string_view host) {
  std::lock_guard lock(allowed_mu_);
  allowed_.push_back(lower(host));
}

bool UpgradeState::http_allowed(std::string_view host) const {
  std::lock_guard lock(allowed_mu_);
  return has(allowed_, host);
}

void UpgradeState::note_upgraded(std::string_view host) {
  std::lock_guard lock(upgraded_mu_);
  if (!has(upgraded_, host)) upgraded_.emplace_back(host);
}

bool UpgradeState::was_upgraded(std::string_view host) const {
  std::lock_guard lock(upgraded_mu_);
  return has(upgraded_, host);
}

void UpgradeState::note_refused(std::string_view host) {
  std::lock_guard lock(upgraded_mu_);
  if (!has(refused_, host)) refused_.emplace_back(host);
}

bool UpgradeState::refused(std::string_view host) const {
  std::lock_guard lock(upgraded_mu_);
  return has(refused_, host);
}

void UpgradeState::set_pending(std::uint64_t tab_id, std::string_view host) {
  std::lock_guard lock(upgraded_mu_);
  // An empty host removes the entry, so pending() gives "" for a forgotten tab and an unknown one
  // alike.
  if (host.empty())
    pending_.erase(tab_id);
  else
    pending_[tab_id] = std::string(host);
}

// Returns a copy, since a reference into the map could change or dangle once the lock is released.
std::string UpgradeState::pending(std::uint64_t tab_id) const {
  std::lock_guard lock(upgraded_mu_);
  auto it = pending_.find(tab_id);
  return it == pending_.end() ? std::string() : it->second;
}

void UpgradeState::forget_tab(std::uint64_t tab_id) { set_pending(tab_id, {}); }

bool is_local_network_host(std::string_view host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    // inet_pton needs a terminated string, which a view need not be.
    const std::string v6(host.substr(1, host.size() - 2));
    unsigned char a[16];
    if (::inet_pton(AF_INET6, v6.c_str(), a) != 1) return false;
    static constexpr unsigned char kZero[16] = {};
    // Fifteen zero bytes followed by 0 or 1 are the addresses :: and ::1.
    const bool loopback = std::memcmp(a, kZero, 15) == 0 && (a[15] == 1 || a[15] == 0);
    const bool mapped = std::memcmp(a, kZero, 10) == 0 && a[10] == 0xff && a[11] == 0xff;
    if (mapped) return is_local_network_host(v6.substr(v6.rfind(':') + 1));
    return loopback || (a[0] & 0xfe) == 0xfc || (a[0] == 0xfe && (a[1] & 0xc0) == 0x80);
  }
  // A single label ("intranet", "router") names a machine of the local network.
  if (host.find('.') == std::string_view::npos) return true;
  auto ends = [&](std::string_view p) { return host.size() >= p.size() && host.substr(host.size() - p.size()) == p; };
  if (ends(".local") || ends(".localhost") || ends(".local.") || ends(".localhost.")) return true;
  // Numeric hosts in every form the engine reads them (127.1, 0x7f.0.0.1).
  in_addr v4{};
  const std::string text(host);
  // An ordinary dotted name does not parse as a number and so counts as not local.
  if (::inet_aton(text.c_str(), &v4) != 1) return false;
  const std::uint32_t ip = ntohl(v4.s_addr);
  const auto in = [ip](std::uint32_t net, int bits) { return (ip >> (32 - bits)) == (net >> (32 - bits)); };
  return in(0x00000000, 8) || in(0x7f000000, 8) || in(0x0a000000, 8) || in(0xac100000, 12) ||
         in(0xc0a80000, 16) || in(0xa9fe0000, 16) || in(0x64400000, 10);
}

NavigationDecision navigation_rules(const PublishedSettings& settings, UpgradeState& state,
                                    std::string_view url, const NavigationFacts& facts) {
  NavigationDecision d;
  // The upgraded navigation itself and the server's redirects continue what
  // the upgrade started; anything else in the tab is a new start.
  const std::string pending = state.pending(facts.tab_id);
  // The pending host has to survive the https navigation that the upgrade itself caused; otherwise
  // a redirect back to http could not be matched to it below.
  if (!facts.redirect && !(url.substr(0, 8) == "https://" && parse_url(url).lower_host() == pending))
    state.forget_tab(facts.tab_id);
  if (settings.https_upgrade.load(std::memory_order_relaxed) && url.substr(0, 7) == "http://") {
    const UrlParts parts = parse_url(url);
    const std::string host = parts.lower_host();
    // This test comes before the refused one, so the user's choice of plain http wins over an
    // earlier refusal.
    if (!state.http_allowed(host) && !is_local_network_host(host)) {
      // The loop this ends: http on host h is upgraded and h becomes pending, the https request is
      // answered with a redirect to http on h, and pending equals host. From then on h is refused,
      // and a later http navigation to it in another tab goes to the not-secure page as well.
      if (facts.redirect && !pending.empty() && pending == host) state.note_refused(host);
      d.proceed = false;
      if (state.refused(host)) {
        // The site sends https back to http: ask, as for a failed upgrade.
        state.forget_tab(facts.tab_id);
        d.redirect = not_secure_url("https://" + std::string(url.substr(7)));
        return d;
      }
      state.note_upgraded(host);
      state.set_pending(facts.tab_id, host);
      d.redirect = "https://" + std::string(url.substr(7));
      return d;
    }
  }
  // Reached by https addresses and by http ones the upgrade left alone. An upgraded address keeps
  // its parameters in the redirect, to be stripped when the https navigation passes through here.
  if (settings.strip_params.load(std::memory_order_relaxed) &&
      (url.substr(0, 7) == "http://" || url.substr(0, 8) == "https://")) {
    if (std::optional<std::string> stripped = strip_tracking(url)) {
      d.proceed = false;
      d.redirect = std::move(*stripped);
    }
  }
  return d;
}

std::optional<std::string> navigation_failure(const UpgradeState& state, NavigationError error,
                                              std::string_view current_url) {
  // Every failure but these may befall an https host as well as an http one.
  if (error == NavigationError::kOther) return std::nullopt;
  if (current_url.substr(0, 8) != "https://") return std::nullopt;
  // Hosts stay noted for the whole run, so once a host was upgraded, a failing https address of it
  // gets this page even when it was opened directly.
  if (!state.was_upgraded(parse_url(current_url).lower_host())) return std::nullopt;
  return not_secure_url(current_url);
}

}  // namespace tovra::blocker
