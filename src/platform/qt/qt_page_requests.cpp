// The engine page's request hook and navigation checks: what a tab's page
// may load, and what the program decides for each request and navigation.
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>

#include "core/internal_urls.h"
#include "core/trace.h"
#include "platform/qt/content_channel.h"
#include "platform/qt/password_channel.h"
#include "platform/qt/engine_translation.h"
#include "platform/qt/engine_url.h"
#include "platform/qt/qt_page_urls.h"
#include "platform/qt/qt_webview.h"
#include "platform/qt/qt_webview_internal.h"
#include "platform/qt/stand_ins.h"

namespace tovra::qt {
namespace {

// A request to the address the program uses for its own pages, made over the
// real network, would let a local server pose as one of our pages.
bool spoofs_internal_origin(const QUrl& url) {
  const QString scheme = url.scheme();
  if (scheme != QLatin1String("http") && scheme != QLatin1String("https") &&
      scheme != QLatin1String("ws") && scheme != QLatin1String("wss"))
    return false;
  return names_internal_host(url.host().toStdString());
}

// Loads the user asked for: an address given to the tab, a reload, back or forward.
bool user_navigation(QWebEnginePage::NavigationType type) {
  return type == QWebEnginePage::NavigationTypeTyped || type == QWebEnginePage::NavigationTypeReload ||
         type == QWebEnginePage::NavigationTypeBackForward;
}

}  // namespace

const std::string& Page::first_party_of(const QWebEngineUrlRequestInfo& info) {
  QUrl party = info.firstPartyUrl();
  if (party.isEmpty()) party = info.initiator();
  if (party != first_party_url_) {
    first_party_url_ = party;
    first_party_ = party.isEmpty() ? std::string() : program_form(party);
  }
  return first_party_;
}

const std::string& Page::initiator_of(const QWebEngineUrlRequestInfo& info) {
  const QUrl from = info.initiator();
  if (from != initiator_url_) {
    initiator_url_ = from;
    initiator_ = from.isEmpty() ? std::string() : program_form(from);
  }
  return initiator_;
}

void Page::on_request(QWebEngineUrlRequestInfo& info) {
  if (closed_) return;
  const QUrl url = info.requestUrl();
  if (spoofs_internal_origin(url)) {
    info.block(true);
    return;
  }
  const QString scheme = url.scheme();
  if (scheme == QLatin1String("data") || scheme == QLatin1String("blob") || scheme == QLatin1String("tovra") ||
      scheme == QLatin1String(kStandInScheme) || scheme == QLatin1String(kContentScheme) ||
      scheme == QLatin1String(kPasswordScheme))
    return;
  if (options_.kind != WebviewKind::kContent) return;
  // A page opened from disk, and anything it makes of itself (a blob: or
  // filesystem: document), gets nothing below its own document but inline
  // data: it reads no other file (script, style, image, frame, XSLT) and
  // sends nothing to the network. Judged by who asks as well as by the
  // top document, since a file page can move its frame to a blob: address.
  if (info.resourceType() != QWebEngineUrlRequestInfo::ResourceTypeMainFrame &&
      (from_local_document(info.firstPartyUrl()) || from_local_document(info.initiator()))) {
    info.block(true);
    return;
  }
  const std::string program_url = program_form(url);
  const QByteArray method = info.requestMethod();
  // The frame that asks is named by its origin only; the policy knows its
  // frames' addresses from their own loads.
  const std::string& initiator = initiator_of(info);
  WebRequest request{program_url, first_party_of(info), resource_type(info.resourceType()),
                     std::string_view(method.constData(), method.size()), initiator, options_.tab_id};
  const RequestVerdict verdict = ctx_.policy->request(request);
  if (verdict.block) {
    // A stand-in keeps the page working where a failed request would break it.
    if (!verdict.stand_in.empty() && ctx_.stand_ins) {
      info.redirect(ctx_.stand_ins->address_of(verdict.stand_in));
    } else {
      info.block(true);
      using Info = QWebEngineUrlRequestInfo;
      const Info::ResourceType t = info.resourceType();
      if (t == Info::ResourceTypeImage || t == Info::ResourceTypeSubFrame || t == Info::ResourceTypeObject)
        collapser_.blocked(url);
    }
    post(AppEvent::blocked_request(options_.tab_id));
    return;
  }
  if (verdict.add_gpc) info.setHttpHeader("Sec-GPC", "1");
  // Comes back through here as a new request, which has nothing left to take.
  if (!verdict.redirect.empty()) info.redirect(engine_qurl(verdict.redirect));
}

bool Page::acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) {
  if (closed_) return false;
  if (spoofs_internal_origin(url)) return false;
  const std::string engine = url.toString(QUrl::FullyEncoded).toStdString();
  switch (options_.kind) {
    case WebviewKind::kToolbar:
    case WebviewKind::kSidePanel:
      // Only the document the program handed over; a dropped link or a
      // script must not turn the toolbar into a web page.
      return url == html_base_;
    case WebviewKind::kPopup:
      return is_engine_internal(engine);
    case WebviewKind::kContent:
      break;
  }
  if (!is_main_frame) return true;
  // A page from disk moves its tab only to other files: to the network, or
  // to a blob: or data: document that would carry what it read, only when
  // the user asked (typed, reloaded, went back or forward).
  if (from_local_document(this->url()) && !user_navigation(type) && url.scheme() != QLatin1String("file") &&
      url.scheme() != QLatin1String("about")) {
    trace("navigation refused: a local file leaves for " + url.scheme().toStdString());
    return false;
  }
  // Web pages cannot reach our pages (the scheme is local); a page of ours
  // opened from a link of another of ours is fine.
  if (is_engine_internal(engine) && type != NavigationTypeTyped && type != NavigationTypeReload &&
      type != NavigationTypeBackForward && !shows_our_page())
    return false;
  if (held_) {
    // The tab it waits for does not exist: nothing may be decided for it
    // (our pages least of all, refused above).
    held_navigation_ = url;
    return true;
  }
  const bool ours = is_engine_internal(engine);
  // On before one of ours loads; off only once a web page has replaced it
  // (urlChanged), since our page itself starts the move to the web.
  if (ours) set_local_rights(true);
  const NavigationDecision v = ctx_.policy->navigation(options_.tab_id, program_form(url), options_.is_private,
                                                       type == NavigationTypeRedirect);
  if (v.proceed) return true;
  if (!v.redirect.empty()) post(AppEvent::navigate_tab(options_.tab_id, v.redirect));
  return false;
}

void Page::set_local_rights(bool ours) {
  if (options_.kind != WebviewKind::kContent) return;
  for (auto right : {QWebEngineSettings::LocalContentCanAccessRemoteUrls,
                     QWebEngineSettings::LocalContentCanAccessFileUrls})
    if (settings()->testAttribute(right) != ours) settings()->setAttribute(right, ours);
}

}  // namespace tovra::qt
