#include "blocker/navigation.h"

#include <algorithm>
#include <array>

#include "core/split.h"
#include "core/url.h"
#include "settings/settings.h"
#include "core/internal_urls.h"

namespace tovra::blocker {
namespace {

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

bool is_local_host(std::string_view h) {
  auto starts = [&](std::string_view p) { return h.substr(0, p.size()) == p; };
  auto ends = [&](std::string_view p) { return h.size() >= p.size() && h.substr(h.size() - p.size()) == p; };
  return h.empty() || h == "localhost" || starts("127.") || starts("10.") || starts("192.168.") ||
         ends(".local") || ends(".localhost");
}

}  // namespace

bool is_tracking_param(std::string_view name) {
  std::string n = lower(name);
  if (n.size() >= 4 && (n.rfind("utm_", 0) == 0 || n.rfind("hsa_", 0) == 0)) return true;
  return std::find(TRACKING_PARAMS.begin(), TRACKING_PARAMS.end(), n) != TRACKING_PARAMS.end();
}

std::optional<std::string> strip_tracking(std::string_view url) {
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

NavigationDecision navigation_rules(const PublishedSettings& settings, UpgradeState& state,
                                    std::string_view url) {
  NavigationDecision d;
  if (settings.https_upgrade.load(std::memory_order_relaxed) && url.substr(0, 7) == "http://") {
    const UrlParts parts = parse_url(url);
    const std::string host = parts.lower_host();
    // Local names are compared as written in the address.
    if (!state.http_allowed(host) && !is_local_host(parts.host)) {
      state.note_upgraded(host);
      d.proceed = false;
      d.redirect = "https://" + std::string(url.substr(7));
      return d;
    }
  }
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
  if (!state.was_upgraded(parse_url(current_url).lower_host())) return std::nullopt;
  return not_secure_url(current_url);
}

}  // namespace tovra::blocker
