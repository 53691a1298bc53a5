#include "blocker/request_filter.h"

#include "blocker/engine/psl.h"
#include "blocker/engine/resources.h"
#include "core/internal_urls.h"
#include "settings/settings.h"
#include "settings/site_lists.h"

namespace tovra::blocker {

RequestType request_type(ResourceType type) {
  switch (type) {
    case ResourceType::kDocument: return RequestType::kDocument;
    case ResourceType::kSubFrame: return RequestType::kSubdocument;
    case ResourceType::kStylesheet: return RequestType::kStylesheet;
    case ResourceType::kScript: return RequestType::kScript;
    case ResourceType::kImage: return RequestType::kImage;
    case ResourceType::kFont: return RequestType::kFont;
    case ResourceType::kMedia: return RequestType::kMedia;
    case ResourceType::kXhr: return RequestType::kXmlHttpRequest;
    case ResourceType::kWebsocket: return RequestType::kWebsocket;
    case ResourceType::kPing: return RequestType::kPing;
    case ResourceType::kOther: break;
  }
  return RequestType::kOther;
}

namespace {
// One list for the process, loaded on the first lookup; lookups only read it.
std::string_view registrable_domain(std::string_view host) {
  // A function-local static is initialised once even when several threads arrive together.
  static const PublicSuffixList psl;
  return psl.registrable(host);
}
}  // namespace

bool in_site_list(const std::vector<std::string>& list, std::string_view site) {
  return site_list_covers(list, site, &registrable_domain);
}

bool in_site_list(const PublishedSettings& s, SiteList which, std::string_view site) {
  if (site.empty()) return false;
  auto list = s.list(which);
  return list && in_site_list(*list, site);
}

namespace {
// Whether the lists' rules apply to a request of this page at all.
bool lists_apply(const PublishedSettings& settings, std::string_view uri, std::string_view site) {
  return !is_internal(uri) && settings.block_ads.load(std::memory_order_relaxed) &&
         !in_site_list(settings, SiteList::kShieldsOff, site);
}
}  // namespace

bool window_blocked(const PublishedSettings& settings, EngineSlot& slot, std::string_view url,
                    std::string_view opener) {
  thread_local std::string buffer;
  if (opener.empty() || !lists_apply(settings, url, host_into(opener, buffer))) return false;
  EngineMatcher* matcher = slot.matcher();
  return matcher && matcher->blocks_window({url, opener, RequestType::kDocument});
}

std::string skip_target(const PublishedSettings& settings, EngineSlot& slot, std::string_view url) {
  if (url.substr(0, 4) != "http") return {};
  thread_local std::string buffer;
  if (!lists_apply(settings, url, host_into(url, buffer))) return {};
  EngineMatcher* matcher = slot.matcher();
  if (!matcher) return {};
  return matcher->skip_target({url, url, RequestType::kDocument}).value_or(std::string());
}

namespace {
// The stand-in for a request the matcher found blocked, when a rule names
// one the resources hold as a file (the scriptlet templates are never served).
std::string stand_in_for(const EngineSlot& slot, EngineMatcher& matcher, const Request& req) {
  const std::optional<std::string_view> name = matcher.stand_in(req);
  const Resource* r = name ? slot.get()->resource(*name) : nullptr;
  if (!r || r->is_template || r->mime.empty()) return {};
  return std::string(*name);
}
}  // namespace

RequestVerdict request_filter(const PublishedSettings& settings, EngineSlot& engine,
                              std::string_view uri, std::string_view source, ResourceType type,
                              std::string_view method) {
  return request_filter(settings, engine, uri, RequestFrom{source, {}, 0}, type, method);
}

RequestVerdict request_filter(const PublishedSettings& settings, EngineSlot& engine, std::string_view uri,
                              const RequestFrom& from, ResourceType type, std::string_view method) {
  RequestVerdict v;
  if (uri.substr(0, 5) == "data:" || uri.substr(0, 5) == "blob:") return v;
  // The page, its site and its shields are read once: this runs for every request.
  const std::string_view page = from.page.empty() ? uri : from.page;
  thread_local std::string buffer;
  const std::string_view site = host_into(page, buffer);
  const bool lists = lists_apply(settings, uri, site);
  if (lists && type == ResourceType::kScript && in_site_list(settings, SiteList::kScriptsOff, site)) {
    v.block = true;  // the site's own switch, not a rule: nothing stands in
    return v;
  }
  EngineMatcher* matcher = lists ? engine.matcher() : nullptr;
  const Request req{uri, from.frame.empty() ? page : from.frame, request_type(type), method, from.enclosing};
  if (matcher && matcher->matches(req)) {
    v.block = true;
    // A page itself is never answered by one: the not-found page is clearer.
    if (type != ResourceType::kDocument) v.stand_in = stand_in_for(engine, *matcher, req);
    return v;
  }
  v.add_gpc = settings.send_gpc.load(std::memory_order_relaxed) && uri.substr(0, 4) == "http" &&
              !is_internal(uri);
  if (matcher && uri.find('?') != std::string_view::npos) {
    v.redirect = matcher->strip_params(req).value_or(std::string());
  }
  return v;
}

bool should_block(const PublishedSettings& settings, EngineSlot& engine, std::string_view uri,
                  std::string_view source, ResourceType type, std::string_view method) {
  return request_filter(settings, engine, uri, source, type, method).block;
}

}  // namespace tovra::blocker
