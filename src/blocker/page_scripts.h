#pragma once
// Scripts the browser puts into content pages: fingerprint protection while
// its setting is on, the site script (scriptlets and the video-ad script) at
// each navigation, and the hiding style and favicon probe after each load.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "blocker/engine_slot.h"

namespace tovra {
class PublishedSettings;
class Webview;
}  // namespace tovra

namespace tovra::blocker {

// The fingerprint script with the seed spliced in (decimal, no leading zeros).
std::string fingerprint_script(std::uint32_t seed);

// FINGERPRINT_SEED: drawn from the secure random source the first time it is
// asked for, then the same for the life of the process.
class FingerprintSeed {
 public:
  std::uint32_t get();

 private:
  std::once_flag once_;
  std::uint32_t seed_ = 0;
};

// The fingerprint script registered in each tab's webview, kept in step with
// the setting at every navigation. It stays registered while the tab shows
// our own pages (which the script leaves alone), so the first web page after
// one of ours has it from its first script, however the tab got there.
// UI thread only.
class FingerprintScripts {
 public:
  // A new webview for the tab, registered at once when `on`.
  void attach(std::uint64_t tab_id, Webview& webview, bool on, FingerprintSeed& seed);
  void detach(std::uint64_t tab_id) { entries_.erase(tab_id); }
  // A navigation starts with the setting at `on`.
  void update(std::uint64_t tab_id, bool on, FingerprintSeed& seed);

 private:
  struct Entry {
    Webview* webview = nullptr;
    std::optional<int> id;
  };
  static void apply(Entry& e, bool on, FingerprintSeed& seed);
  std::map<std::uint64_t, Entry> entries_;
};

std::string_view youtube_script();
// YouTube's main domain or its cookie-less embedding domain, or a subdomain.
bool is_youtube_host(std::string_view host);

// The engine's queries here go through the slot's matcher: loop thread only.

// The script registered for a page: its scriptlets, plus the video-ad script
// on YouTube, acting in the top document only. Empty for non-http
// addresses, shielded sites or with blocking off.
std::string site_script(const PublishedSettings& settings, EngineSlot& engine,
                        std::string_view address);

// "selectors{display:none!important}" for the page, or nothing.
std::optional<std::string> cosmetic_css(const PublishedSettings& settings, EngineSlot& engine,
                                        std::string_view address);

// The part of a site script that hides: `css` as a sheet the top document
// adopts where it is created.
std::string early_style_script(std::string_view css);

// The page's procedural rules (CosmeticResources::procedural) with the
// runtime that applies them; empty when there are none.
std::string procedural_script(std::span<const std::string_view> rules);

// Puts the page's content-security policies from the lists ($csp) into its
// head as policy elements, for what loads after them; empty for none.
std::string policy_element_script(std::span<const std::string_view> policies);

// Posts "icon:" + the page's icon address through window.ipc.postMessage.
std::string_view favicon_probe_script();

// The load-finished step: the favicon probe, run in the page without
// waiting for a result (the hiding came with the document).
void load_finished(Webview& webview, std::string_view address);

// One line per http(s) navigation in "tovra-inject.txt" in `dir`: the first
// 70 characters of the address, " len=", the script's byte length.
void append_inject_trace(const std::string& dir, std::string_view address, std::size_t length);

// SITE_SCRIPTS: the script registered in each tab's webview. UI thread only.
class SiteScripts {
 public:
  // A new webview for the tab: an entry with no registration.
  void attach(std::uint64_t tab_id, Webview& webview);
  // The tab's webview is going away: its entry must not be used again.
  void detach(std::uint64_t tab_id);

  // The site-script step of a navigation start: registers the address's
  // script, removing and adding only when the text changed. With
  // `trace_dir`, appends the inject trace line for http(s) addresses.
  void on_navigation_starting(std::uint64_t tab_id, std::string_view address,
                              const PublishedSettings& settings, EngineSlot& engine,
                              const std::optional<std::string>& trace_dir);

 private:
  struct Entry {
    Webview* webview = nullptr;
    std::optional<int> id;
    std::string script;
  };
  std::map<std::uint64_t, Entry> entries_;
};

// The folder for the inject trace: the temporary folder when TOVRA_TRACE is
// set (to anything), else nothing.
std::optional<std::string> inject_trace_dir();

}  // namespace tovra::blocker
