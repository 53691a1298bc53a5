#pragma once
// Content blocking as the rest of the program sees it: one object made by
// start-up and used from the UI thread (the list refresh runs on its own
// thread, through refresh() or refresh_lists() with engine_handoff()).
// Everything here is Qt-free; the browser's page policy calls it for the
// shells' requests, navigations and permissions, the handler for loads.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "blocker/engine_slot.h"
#include "blocker/frame_context.h"
#include "blocker/frame_rules.h"
#include "blocker/lists.h"
#include "blocker/navigation.h"
#include "blocker/page_scripts.h"
#include "blocker/permissions.h"
#include "blocker/request_filter.h"

namespace tovra {
class SettingsStore;
class EventProxy;
class Clock;
class Webview;
}  // namespace tovra

namespace tovra::blocker {

class Blocker {
 public:
  Blocker(SettingsStore& settings, std::string data_dir);

  // At start-up after the window exists: the cached engine, if it is usable
  // (see blocker::load_engine).
  void load_engine();
  // On EngineReload: installs the engine the refresh thread offered.
  void on_engine_reload() { engine_.install_offered(); }
  EngineSlot& engine() { return engine_; }
  // For the list refresh thread, which may outlive this object.
  std::shared_ptr<EngineHandoff> engine_handoff() const { return engine_.handoff(); }

  // The list refresh thread's body (see refresh_lists). `block_ads_at_start`
  // is read by the caller when the thread starts. REQUIRES: this object
  // outlives the call.
  void refresh(bool block_ads_at_start, const Clock& clock, EventProxy& proxy,
               const ListBases& bases = {}) const;

  // A request of a content tab (see request_filter), judged from the frame
  // that made it: `initiator` is that frame's origin ("" : the page), `page`
  // the tab's page ("" : the request's own address). The tab's table of
  // frames (frame_context.h) learns from its page's and frames' loads.
  RequestVerdict on_frame_request(std::uint64_t tab_id, std::string_view uri, std::string_view page,
                                  std::string_view initiator, ResourceType type, std::string_view method = {});
  // The PageException bits (engine.h) that apply to the document at
  // `frame` in the tab: its own, those of the frames it sits in and of the
  // page. For whatever decides a frame's hiding and scriptlets; 0 with no
  // engine.
  std::uint8_t frame_exceptions(std::uint64_t tab_id, std::string_view frame);
  // The body of the stand-in resource `name` in the engine's resources.
  std::optional<StandIn> stand_in(std::string_view name) const;
  bool blocks_window(std::string_view url, std::string_view opener);
  // A frame's content script asks (see frame_rules.h): the answer, or
  // nothing for a question out of bounds.
  std::optional<std::string> frame_rules(std::string_view query, std::string_view origin);

  // A new content webview for a tab starting at `address`: registers the
  // fingerprint script when enabled and starts the tab's site-script entry.
  void on_content_webview(std::uint64_t tab_id, Webview& webview, std::string_view address);
  void on_webview_closed(std::uint64_t tab_id) {
    frames_.erase(tab_id);
    site_scripts_.detach(tab_id);
    fingerprint_.detach(tab_id);
    upgrade_.forget_tab(tab_id);
  }

  // Navigation starting: the fingerprint script follows the setting, the
  // site-script step, then the upgrade and
  // tracking-parameter rules. When it does not proceed, the caller posts
  // NavigateTab {tab, redirect}. A private tab's address never reaches the
  // inject trace. `redirect`: the server answered the tab's previous
  // navigation with this address.
  NavigationDecision on_navigation_starting(std::uint64_t tab_id, std::string_view url, bool is_private,
                                            bool redirect = false);

  // A failed navigation: the not-secure page to go to, or nothing.
  std::optional<std::string> on_navigation_failed(NavigationError error, std::string_view url) const {
    return navigation_failure(upgrade_, error, url);
  }

  // "httpok": the host the user allowed over plain http.
  void allow_http(std::string_view host) { upgrade_.allow_http(host); }

  // Page load finished in a tab with a webview.
  void on_load_finished(Webview& webview, std::string_view url);

  // `page`: the address of the page the asking frame is in ("" when unknown).
  PermissionDecision on_permission(std::string_view uri, PermissionKind kind, std::string_view page = {});

 private:
  SettingsStore& settings_;
  std::string data_dir_;
  EngineSlot engine_;
  UpgradeState upgrade_;
  SiteScripts site_scripts_;
  FingerprintScripts fingerprint_;
  FingerprintSeed seed_;
  std::unordered_map<std::uint64_t, FrameTable> frames_;  // by tab
};

}  // namespace tovra::blocker
