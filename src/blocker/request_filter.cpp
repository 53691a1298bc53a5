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

bool should_block(const PublishedSettings& settings, EngineSlot& slot, std::string_view uri,
                  std::string_view source, ResourceType type, std::string_view method) {
  std::string_view page = source.empty() ? uri : source;
  thread_local std::string buffer;  // reused: this runs for every request
  const std::string_view site = host_into(page, buffer);
  if (!lists_apply(settings, uri, site)) return false;
  if (type == ResourceType::kScript && in_site_list(settings, SiteList::kScriptsOff, site)) return true;
  EngineMatcher* matcher = slot.matcher();
  if (!matcher) return false;
  return matcher->matches({uri, page, request_type(type), method});
}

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

std::string stand_in_name(EngineSlot& slot, std::string_view uri, std::string_view source, ResourceType type) {
  EngineMatcher* matcher = slot.matcher();
  if (!matcher) return {};
  const Request req{uri, source.empty() ? uri : source, request_type(type)};
  const std::optional<std::string_view> name = matcher->stand_in(req);
  // Only a name the resources know, and a real file: the scriptlet templates are never served.
  const Resource* r = name ? slot.get()->resource(*name) : nullptr;
  if (!r || r->is_template || r->mime.empty()) return {};
  return std::string(*name);
}

std::string without_list_params(const PublishedSettings& settings, EngineSlot& slot, std::string_view uri,
                                std::string_view source, ResourceType type) {
  if (uri.find('?') == std::string_view::npos) return {};
  std::string_view page = source.empty() ? uri : source;
  thread_local std::string buffer;
  if (!lists_apply(settings, uri, host_into(page, buffer))) return {};
  EngineMatcher* matcher = slot.matcher();
  if (!matcher) return {};
  return matcher->strip_params({uri, page, request_type(type)}).value_or(std::string());
}

RequestVerdict request_filter(const PublishedSettings& settings, EngineSlot& engine,
                              std::string_view uri, std::string_view source, ResourceType type,
                              std::string_view method) {
  RequestVerdict v;
  if (uri.substr(0, 5) == "data:" || uri.substr(0, 5) == "blob:") return v;
  if (should_block(settings, engine, uri, source, type, method)) {
    v.block = true;
    // A page itself is never answered by one: the not-found page is clearer.
    if (type != ResourceType::kDocument) v.stand_in = stand_in_name(engine, uri, source, type);
    return v;
  }
  v.add_gpc = settings.send_gpc.load(std::memory_order_relaxed) && uri.substr(0, 4) == "http" &&
              !is_internal(uri);
  v.redirect = without_list_params(settings, engine, uri, source, type);
  return v;
}

}  // namespace tovra::blocker
