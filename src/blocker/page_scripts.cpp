#include "blocker/page_scripts.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "api/webview.h"
#include "blocker/engine/resources.h"
#include "blocker/request_filter.h"
#include "core/crypto.h"
#include "core/files.h"
#include "core/private_files.h"
#include "settings/settings.h"
#include "core/internal_urls.h"

namespace tovra::blocker {

namespace scripts {
extern const std::string_view kFingerprint;
extern const std::string_view kYoutube;
extern const std::string_view kFavicon;
extern const std::string_view kProcedural;
}  // namespace scripts

std::string fingerprint_script(std::uint32_t seed) {
  std::string out(scripts::kFingerprint);
  const std::string text = std::to_string(seed);
  constexpr std::string_view kPlaceholder = "__SEED__";
  // Replaces each placeholder and resumes after the inserted digits. With seed 42 the 8-character
  // placeholder at p becomes "42" and the search goes on from p + 2, so inserted text is not
  // scanned again.
  for (std::size_t p = out.find(kPlaceholder); p != std::string::npos;
       p = out.find(kPlaceholder, p + text.size())) {
    out.replace(p, kPlaceholder.size(), text);
  }
  return out;
}

std::uint32_t FingerprintSeed::get() {
  // Concurrent first callers wait here until seed_ is stored, so they return the same value.
  std::call_once(once_, [this] {
    std::string bytes = crypto::random_bytes(4);
    std::uint32_t v = 0;
    // The byte order is the machine's own, which makes no difference to a random number. The
    // length test keeps the copy inside the string.
    if (bytes.size() == 4) std::memcpy(&v, bytes.data(), 4);
    seed_ = v;
  });
  return seed_;
}

void FingerprintScripts::attach(std::uint64_t tab_id, Webview& webview, bool on, FingerprintSeed& seed) {
  Entry& e = entries_[tab_id];
  // Resets the id without removing anything: an id left from an earlier webview means nothing to
  // the new one. With the id empty, apply registers afresh when `on` is true.
  e = Entry{&webview, std::nullopt};
  apply(e, on, seed);
}

void FingerprintScripts::update(std::uint64_t tab_id, bool on, FingerprintSeed& seed) {
  auto it = entries_.find(tab_id);
  if (it != entries_.end()) apply(it->second, on, seed);
}

void FingerprintScripts::apply(Entry& e, bool on, FingerprintSeed& seed) {
  // The presence of an id is the record of whether the script is registered. Equal states need no
  // work, so repeated navigations do not register it twice, and the else branch below can rely on
  // the id being there.
  if (on == e.id.has_value()) return;
  if (on) {
    e.id = e.webview->add_init_script(fingerprint_script(seed.get()));
  } else {
    e.webview->remove_init_script(*e.id);
    e.id.reset();
  }
}

std::string_view youtube_script() { return scripts::kYoutube; }
std::string_view favicon_probe_script() { return scripts::kFavicon; }

bool is_youtube_host(std::string_view host) {
  // Matches whole labels, not bare suffixes. For "m.youtube.com" (13 characters against 11) the
  // character at index 1 is a dot, so it matches; for "notyoutube.com" index 2 is 't', so it does
  // not. The strict size test keeps that index from wrapping below zero. The comparison is
  // case-sensitive.
  auto under = [&](std::string_view domain) {
    return host == domain || (host.size() > domain.size() &&
                              host.substr(host.size() - domain.size()) == domain &&
                              host[host.size() - domain.size() - 1] == '.');
  };
  return under("youtube.com") || under("youtube-nocookie.com");
}

namespace {
// Our own pages hold the message channel, so nothing a filter list supplies
// (scriptlets, resources, hiding rules) may run in them.
bool takes_site_scripts(std::string_view address) {
  // The prefix takes in both http and https; substr shortens itself for an address under four
  // characters, which then fails the comparison.
  return address.substr(0, 4) == "http" && !is_internal(address);
}
}  // namespace

std::string site_script(const PublishedSettings& settings, EngineSlot& engine,
                        std::string_view address) {
  if (!takes_site_scripts(address)) return {};
  const std::string host = host_of(address);
  if (in_site_list(settings, SiteList::kShieldsOff, host) ||
      !settings.block_ads.load(std::memory_order_relaxed)) {
    return {};
  }
  std::string script;
  if (std::optional<std::string> css = cosmetic_css(settings, engine, address)) script = early_style_script(*css);
  if (EngineMatcher* m = engine.matcher()) {
    const CosmeticResources res = m->cosmetic_resources(address);
    script += res.injected_script;
    script += procedural_script(res.procedural);
  }
  if (is_youtube_host(host)) {
    script += '\n';
    script += youtube_script();
  }
  if (EngineMatcher* m = engine.matcher()) {
    script += policy_element_script(m->document_policies({address, address, RequestType::kDocument}).csp);
  }
  if (script.empty()) return script;
  // The engine runs it in every frame; a frame gets its own site's rules
  // from the content script instead.
  return "if(window===window.top){\n" + script + "\n}\n";
}

std::optional<std::string> cosmetic_css(const PublishedSettings& settings, EngineSlot& engine,
                                        std::string_view address) {
  EngineMatcher* m = engine.matcher();
  if (!m || !takes_site_scripts(address) || !settings.block_ads.load(std::memory_order_relaxed) ||
      in_site_list(settings, SiteList::kShieldsOff, host_of(address))) {
    return std::nullopt;
  }
  CosmeticResources res = m->cosmetic_resources(address);
  if (res.hide_selectors.empty()) return std::nullopt;
  // One rule per selector: the engine drops a whole rule when one selector of
  // its list is one it cannot parse (a newer pseudo-class a list relies on),
  // and that must cost only that selector.
  constexpr std::string_view kHide = "{display:none!important}";
  // Sums the exact length first so the append loop needs no reallocation. Selectors ".ad" and
  // "#banner" need 3 + 24 + 7 + 24 = 58 bytes.
  std::size_t size = 0;
  for (std::string_view sel : res.hide_selectors) size += sel.size() + kHide.size();
  std::string css;
  css.reserve(size);
  for (std::string_view sel : res.hide_selectors) {
    css += sel;
    css += kHide;
  }
  return css;
}

std::string procedural_script(std::span<const std::string_view> rules) {
  if (rules.empty()) return {};
  // Each rule is a program the engine compiled and wrote as JSON: a list
  // never reaches the page as anything but data.
  std::size_t size = scripts::kProcedural.size() + 8;
  for (std::string_view r : rules) size += r.size() + 1;
  std::string out;
  out.reserve(size);
  out += scripts::kProcedural;
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  out += "([";
  for (std::size_t i = 0; i < rules.size(); ++i) {
    if (i) out += ',';
    out += rules[i];
  }
  out += "]);\n";
  return out;
}

std::string early_style_script(std::string_view css) {
  // Run where the document is created, before it has any element: a sheet
  // adopted by the document applies from the first paint. The content
  // script keeps its own copy in a world the page cannot reach, puts it
  // back if the page takes it away, and hands it to the frames the page
  // writes itself.
  return "(function(){try{var s=new CSSStyleSheet();s.replaceSync(" + json_string_literal(css) +
         ");document.adoptedStyleSheets=document.adoptedStyleSheets.concat([s])}catch(e){}})();\n";
}

std::string policy_element_script(std::span<const std::string_view> policies) {
  if (policies.empty()) return {};
  std::string list = "[";
  for (std::string_view p : policies) list += (list.size() > 1 ? "," : "") + json_string_literal(p);
  list += "]";
  // No response header can be added here, so each policy goes in as the
  // element a page may carry instead. It counts only in the head and only
  // for what loads after it, so it goes first into the head as soon as the
  // parser makes one (observers run before the parser runs a script). The
  // page's policies are for the page: its frames are documents of their own.
  return "(function(){try{if(window!==window.top)return;var ps=" + list +
         ";var put=function(h){for(var i=ps.length-1;i>=0;i--){var m=document.createElement('meta');"
         "m.httpEquiv='Content-Security-Policy';m.content=ps[i];h.insertBefore(m,h.firstChild)}};"
         "if(document.head){put(document.head);return}"
         "var o=new MutationObserver(function(){if(document.head){o.disconnect();put(document.head)}});"
         "o.observe(document,{childList:true,subtree:true})}catch(e){}})();\n";
}

void load_finished(Webview& webview, std::string_view address) {
  if (!takes_site_scripts(address)) return;
  webview.run_script(std::string(favicon_probe_script()));
}

void append_inject_trace(const std::string& dir, std::string_view address, std::size_t length) {
  // The first 70 characters, not bytes: a cut never splits a UTF-8 sequence.
  std::size_t end = 0;
  // Each pass takes one lead byte and then its continuation bytes, those of the form 10xxxxxx. For
  // "é" (C3 A9), A9 & C0 is 80, so both bytes count as one character.
  for (int chars = 0; end < address.size() && chars < 70; ++chars) {
    ++end;
    while (end < address.size() && (static_cast<unsigned char>(address[end]) & 0xc0) == 0x80) ++end;
  }
  std::string line(address.substr(0, end));
  line += " len=" + std::to_string(length) + "\n";
  // In the shared temporary folder: never through a name another user
  // planted there. The trace is a test aid with nowhere to report failure.
  files::append_private(files::join(dir, "tovra-inject.txt"), line).ignore_error();
}

std::optional<std::string> inject_trace_dir() {
  if (!std::getenv("TOVRA_TRACE")) return std::nullopt;
  return files::temp_dir();
}

void SiteScripts::attach(std::uint64_t tab_id, Webview& webview) {
  // The empty script text matches a webview with nothing registered, so the first non-empty script
  // differs from it and is added.
  entries_[tab_id] = Entry{&webview, std::nullopt, {}};
}

void SiteScripts::detach(std::uint64_t tab_id) { entries_.erase(tab_id); }

void SiteScripts::on_navigation_starting(std::uint64_t tab_id, std::string_view address,
                                         const PublishedSettings& settings,
                                         EngineSlot& engine,
                                         const std::optional<std::string>& trace_dir) {
  std::string script = site_script(settings, engine, address);
  // Traced before the tab lookup, so a navigation is logged even when the tab has no entry; a page
  // that gets no script shows len=0.
  if (trace_dir && address.substr(0, 4) == "http") {
    append_inject_trace(*trace_dir, address, script.size());
  }
  auto it = entries_.find(tab_id);
  if (it == entries_.end() || !it->second.webview) return;
  Entry& e = it->second;
  // The stored text always describes the current registration, so equal text means there is
  // nothing to change.
  if (script == e.script) return;
  if (e.id) {
    e.webview->remove_init_script(*e.id);
    e.id.reset();
  }
  e.script = std::move(script);
  // Registration is synchronous here, so no stale script can stay behind.
  if (!e.script.empty()) e.id = e.webview->add_init_script(e.script);
}

}  // namespace tovra::blocker
