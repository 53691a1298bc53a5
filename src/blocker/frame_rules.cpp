#include "blocker/frame_rules.h"

#include "blocker/engine/resources.h"
#include "blocker/page_scripts.h"
#include "blocker/request_filter.h"
#include "core/internal_urls.h"
#include "core/url.h"
#include "settings/settings.h"

namespace tovra::blocker {

namespace scripts {
extern const std::string_view kContent;
}  // namespace scripts

namespace {

// "scheme://host[:port]" of a web address, lower case, the default port
// left out as the engine leaves it out; empty for anything else.
std::string web_origin(std::string_view url) {
  const UrlParts p = parse_url(url);
  if (!p.has_host() || !p.userinfo.empty()) return {};
  std::string scheme(p.scheme);
  for (char& c : scheme) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  if (scheme != "http" && scheme != "https") return {};
  const std::string host = p.lower_host();
  if (names_internal_host(host)) return {};
  std::string out = scheme + "://" + host;
  const bool default_port = (scheme == "http" && p.port == "80") || (scheme == "https" && p.port == "443");
  if (!p.port.empty() && !default_port) out += ":" + std::string(p.port);
  return out;
}

// Longer addresses are not worth a question: no list rule needs them.
constexpr std::size_t kStoredResourceMax = 4096;

bool good_name(std::string_view n) {
  if (n.size() < 2 || n.size() > kMaxNameBytes || (n[0] != '.' && n[0] != '#')) return false;
  for (char c : n.substr(1)) {
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) return false;
  }
  return true;
}

void append_selectors(std::string& out, const std::vector<std::string_view>& sels) {
  out += "\"hide\":[";
  for (std::size_t i = 0; i < sels.size(); ++i) {
    if (i) out += ',';
    out += json_string_literal(sels[i]);
  }
  out += ']';
}

bool frame_takes_rules(const PublishedSettings& settings, const FrameAsk& ask) {
  return settings.block_ads.load(std::memory_order_relaxed) &&
         !in_site_list(settings, SiteList::kShieldsOff, host_of(ask.top_origin));
}

}  // namespace

std::string content_script(std::string_view key, std::string_view base) {
  std::string out(scripts::kContent);
  for (auto [mark, text] : {std::pair{std::string_view("__KEY__"), key}, std::pair{std::string_view("__BASE__"), base}}) {
    const std::size_t p = out.find(mark);
    if (p != std::string::npos) out.replace(p, mark.size(), text);
  }
  return out;
}

std::optional<FrameAsk> read_frame_ask(std::string_view query, std::string_view origin) {
  if (query.size() > kMaxAskBytes) return std::nullopt;
  FrameAsk ask;
  bool have_kind = false;
  std::string names;
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    const std::size_t eq = pair.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    const std::string_view key = pair.substr(0, eq);
    std::optional<std::string> value = percent_decode(pair.substr(eq + 1), true);
    if (!value) return std::nullopt;
    if (key == "k" && (*value == "f" || *value == "n" || *value == "b")) {
      ask.kind = *value == "f"   ? FrameAsk::Kind::kFrame
                 : *value == "n" ? FrameAsk::Kind::kNames
                                 : FrameAsk::Kind::kRefused;
      have_kind = true;
    } else if (key == "r") {
      ask.resource = std::move(*value);
    } else if (key == "y" && (*value == "i" || *value == "f")) {
      ask.resource_is_frame = *value == "f";
    } else if (key == "u") {
      ask.frame_url = std::move(*value);
    } else if (key == "t") {
      ask.top_origin = std::move(*value);
    } else if (key == "n") {
      names = std::move(*value);
    } else {
      return std::nullopt;
    }
  }
  // The frame may only ask about a document of its own origin, under a web
  // page's top (never one of ours, whose frames get nothing).
  const std::string own = web_origin(ask.frame_url);
  if (!have_kind || own.empty() || own != web_origin(origin)) return std::nullopt;
  const std::string top = web_origin(ask.top_origin);
  if (top.empty() || top != ask.top_origin) return std::nullopt;
  if (ask.kind == FrameAsk::Kind::kRefused) {
    const std::string_view r = ask.resource;
    if (r.size() > kStoredResourceMax || web_origin(r).empty()) return std::nullopt;
  }
  if (ask.kind == FrameAsk::Kind::kNames) {
    std::string_view rest = names;
    while (!rest.empty()) {
      const std::size_t sp = rest.find(' ');
      const std::string_view n = rest.substr(0, sp);
      rest = sp == std::string_view::npos ? std::string_view() : rest.substr(sp + 1);
      if (n.empty()) continue;
      if (!good_name(n) || ask.names.size() == kMaxAskNames) return std::nullopt;
      ask.names.emplace_back(n);
    }
    if (ask.names.empty()) return std::nullopt;
  }
  return ask;
}

std::string frame_reply(const PublishedSettings& settings, EngineSlot& engine, const FrameAsk& ask) {
  EngineMatcher* m = frame_takes_rules(settings, ask) ? engine.matcher() : nullptr;
  std::string out = "{";
  if (ask.kind == FrameAsk::Kind::kRefused) {
    bool refused = false;
    if (m) {
      const std::string top_page = ask.top_origin + "/";
      Request r{ask.resource, ask.frame_url, ask.resource_is_frame ? RequestType::kSubdocument : RequestType::kImage};
      r.enclosing = m->page_exceptions(top_page);
      refused = m->matches(r);
    }
    return out + "\"refused\":" + (refused ? "true" : "false") + "}";
  }
  if (ask.kind == FrameAsk::Kind::kNames) {
    std::vector<std::string_view> names(ask.names.begin(), ask.names.end());
    append_selectors(out, m ? m->generic_selectors(ask.frame_url, names) : std::vector<std::string_view>{});
    return out + "}";
  }
  CosmeticResources res;
  if (m) res = m->cosmetic_resources(ask.frame_url);
  append_selectors(out, res.hide_selectors);
  std::string script = std::move(res.injected_script);
  if (frame_takes_rules(settings, ask) && is_youtube_host(host_of(ask.frame_url))) {
    script += '\n';
    script += youtube_script();
  }
  // The page's own procedural rules, run like its scriptlets in the frame.
  script += procedural_script(res.procedural);
  // And what the lists give the frames of the top page's site.
  if (m) script += m->frame_scriptlets(ask.frame_url, ask.top_origin);
  out += ",\"script\":" + json_string_literal(script) + ",\"extra\":null}";
  return out;
}

}  // namespace tovra::blocker
