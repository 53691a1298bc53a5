#include "blocker/blocker.h"

#include "api/webview.h"
#include "blocker/engine/resources.h"
#include "net/fetch.h"
#include "settings/settings.h"

namespace tovra::blocker {

Blocker::Blocker(SettingsStore& settings, std::string data_dir)
    : settings_(settings), data_dir_(std::move(data_dir)) {}

void Blocker::load_engine() { blocker::load_engine(engine_, data_dir_); }

void Blocker::refresh(bool block_ads_at_start, const Clock& clock, EventProxy& proxy,
                      const ListBases& bases) const {
  net::CurlFetcher fetcher;
  refresh_lists(block_ads_at_start, data_dir_, fetcher, clock, proxy, *engine_.handoff(), bases);
}

RequestVerdict Blocker::on_frame_request(std::uint64_t tab_id, std::string_view uri, std::string_view page,
                                         std::string_view initiator, ResourceType type, std::string_view method) {
  const PublishedSettings& p = settings_.published();
  FrameTable& frames = frames_[tab_id];
  if (type == ResourceType::kDocument) {
    frames.page_started(uri);
    return request_filter(p, engine_, uri, uri, type, method);
  }
  EngineMatcher* matcher = engine_.matcher();
  const PageBitsOf bits = [matcher](std::string_view address) -> std::uint8_t {
    return matcher ? matcher->page_exceptions(address) : 0;
  };
  const FrameSource from = frames.source_for(initiator, page, bits);
  RequestVerdict v = request_filter(p, engine_, uri, RequestFrom{page, from.address, from.enclosing}, type, method);
  // A frame is known by the address it loads, not one it is refused or sent from.
  if (type == ResourceType::kSubFrame && !v.block && v.redirect.empty()) frames.frame_navigated(uri, initiator, page);
  return v;
}

std::uint8_t Blocker::frame_exceptions(std::uint64_t tab_id, std::string_view frame) {
  EngineMatcher* matcher = engine_.matcher();
  if (!matcher) return 0;
  const PageBitsOf bits = [matcher](std::string_view address) { return matcher->page_exceptions(address); };
  const auto it = frames_.find(tab_id);
  if (it == frames_.end()) return bits(frame);
  return it->second.exceptions_of(frame, bits);
}

std::optional<StandIn> Blocker::stand_in(std::string_view name) const {
  const Engine* engine = engine_.get();
  const Resource* r = engine ? engine->resource(name) : nullptr;
  // Templates are scriptlets, never served as a file.
  if (!r || r->is_template || r->mime.empty()) return std::nullopt;
  return StandIn{r->mime, r->content};
}

bool Blocker::blocks_window(std::string_view url, std::string_view opener) {
  return window_blocked(settings_.published(), engine_, url, opener);
}

std::optional<std::string> Blocker::frame_rules(std::string_view query, std::string_view origin) {
  std::optional<FrameAsk> ask = read_frame_ask(query, origin);
  if (!ask) return std::nullopt;
  return frame_reply(settings_.published(), engine_, *ask);
}

void Blocker::on_content_webview(std::uint64_t tab_id, Webview& webview, std::string_view address) {
  fingerprint_.attach(tab_id, webview, settings_.get().fingerprint, seed_);
  site_scripts_.attach(tab_id, webview);
}

NavigationDecision Blocker::on_navigation_starting(std::uint64_t tab_id, std::string_view url,
                                                   bool is_private, bool redirect) {
  const PublishedSettings& p = settings_.published();
  fingerprint_.update(tab_id, settings_.get().fingerprint, seed_);
  site_scripts_.on_navigation_starting(tab_id, url, p, engine_,
                                       is_private ? std::nullopt : inject_trace_dir());
  NavigationDecision d = navigation_rules(p, upgrade_, url, NavigationFacts{tab_id, redirect});
  // A page that only forwards is gone past, to the address it carries.
  if (d.proceed) {
    if (std::string to = skip_target(p, engine_, url); !to.empty()) d = NavigationDecision{false, std::move(to)};
  }
  return d;
}

void Blocker::on_load_finished(Webview& webview, std::string_view url) {
  load_finished(webview, url);
}

PermissionDecision Blocker::on_permission(std::string_view uri, PermissionKind kind, std::string_view page) {
  // A list's policy refusing the feature outweighs a site the user allowed,
  // as the policy header would.
  if (list_policy_denies(settings_.published(), engine_, uri, page, kind)) return PermissionDecision::kDeny;
  return permission_decision(settings_.published(), uri, kind);
}

}  // namespace tovra::blocker
