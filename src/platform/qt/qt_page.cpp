// The engine page behind each webview: its bridge, the pages it holds for
// their openers, and the signals it turns into events (its request hook and
// navigation checks are in qt_page_requests.cpp).
#include <algorithm>

#include <QColor>
#include <QTimer>
#include <chrono>
#include <QWebChannel>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>

#include "core/internal_urls.h"
#include "core/trace.h"
#include "platform/qt/collapse.h"
#include "platform/qt/engine_translation.h"
#include "platform/qt/engine_url.h"
#include "platform/qt/page_messages.h"
#include "platform/qt/qt_page_urls.h"
#include "platform/qt/qt_webview.h"
#include "platform/qt/qt_webview_internal.h"
#include "platform/qt/scripts.h"
#include "platform/qt/content_channel.h"
#include "platform/qt/password_channel.h"
#include "platform/qt/stand_ins.h"

namespace tovra::qt {
QUrl engine_qurl(const std::string& program_url) {
  return QUrl(QString::fromStdString(to_engine_url(program_url)));
}

std::string program_form(const QUrl& url) {
  return to_program_url(url.toString(QUrl::FullyEncoded).toStdString());
}

// Runs for every request of a content tab: the parsed scheme settles nearly
// all of them without building the address's text.
bool from_local_document(const QUrl& url) {
  const QString scheme = url.scheme();
  if (scheme == QLatin1String("file")) return true;
  if (scheme != QLatin1String("blob") && scheme != QLatin1String("filesystem")) return false;
  return is_local_document(url.toString(QUrl::FullyEncoded).toStdString());
}

QWebEngineScript make_script(const QString& name, const QString& source, quint32 world, bool sub_frames) {
  QWebEngineScript s;
  s.setName(name);
  s.setSourceCode(source);
  s.setWorldId(world);
  s.setInjectionPoint(QWebEngineScript::DocumentCreation);
  s.setRunsOnSubFrames(sub_frames);
  return s;
}

// ---- Bridge, Interceptor ----

Bridge::Bridge(Page* page) : QObject(page), page_(page) {}

void Bridge::post(const QString& origin, const QString& text) { page_->on_message(origin, text); }

Interceptor::Interceptor(Page* page) : page_(page) {}

void Interceptor::interceptRequest(QWebEngineUrlRequestInfo& info) { page_->on_request(info); }

// ---- Page ----

Page::Page(ShellContext& ctx, const WebviewOptions& options, QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile, parent), ctx_(ctx), options_(options), interceptor_(this) {
  setUrlRequestInterceptor(&interceptor_);
  // Our scheme is local (web pages cannot reach it): without the engine's
  // local-content rights our own pages could neither read their own
  // documents nor follow a link to the web or show a site's icon. Local
  // files are local content too, so a tab keeps the rights only while it
  // shows one of ours (set_local_rights); on_request refuses what a file
  // page asks for either way, since the engine applies a change late.
  settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
  settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
  // A page may ask to show an element (a video) full screen; the program
  // decides whether it gets it.
  if (options.kind == WebviewKind::kContent)
    settings()->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, true);
  auto* channel = new QWebChannel(this);
  channel->registerObject(QStringLiteral("tovra_bridge"), new Bridge(this));
  setWebChannel(channel, QWebEngineScript::ApplicationWorld);
  install_bridge();
  setBackgroundColor(QColor(QRgb(options.background)));
  wire_signals();
}

void Page::install_bridge() {
  // In every document from the start: a script put in while a navigation is
  // decided may miss the document it was meant for (the engine can commit it
  // in another renderer first), and then our page comes up without its
  // channel. Each script acts only where the document itself is ours.
  scripts().insert(make_script("tv-ipc", scripts::ipc_main_world(), QWebEngineScript::MainWorld, true));
  scripts().insert(make_script("tv-bridge", scripts::ipc_bridge(ctx_.qwebchannel_js),
                               QWebEngineScript::ApplicationWorld, false));
  scripts().insert(make_script("tv-fetch", scripts::fetch_shim(), QWebEngineScript::MainWorld, false));
  // Hiding and scriptlets for every frame of a web page, from its own world
  // (which has no channel to the program: our pages' bridge stays theirs).
  if (options_.kind == WebviewKind::kContent && ctx_.content)
    scripts().insert(make_script("tv-content", ctx_.content->script(), kContentWorld, true));
  // Saved passwords, in the same world; a private page gets none.
  if (options_.kind == WebviewKind::kContent && !options_.is_private && ctx_.passwords)
    scripts().insert(make_script("tv-pw", ctx_.passwords->script_for(this), kContentWorld, true));
}

Page::~Page() {
  closed_ = true;
  if (fullscreen_ && ctx_.fullscreen_tab == options_.tab_id) ctx_.fullscreen_tab = 0;
}

void Page::post(AppEvent e) {
  if (closed_ || held_ || !ctx_.proxy) return;
  ctx_.proxy->post(std::move(e));
}

std::string Page::program_url() const { return program_form(url()); }

std::string Page::address_of_load(const QUrl& loading) const {
  // The engine names a source view's load by the page whose source it
  // shows; the tab shows, and must be known by, the source view's address.
  std::string url = program_form(loading);
  constexpr std::string_view kViewSource = "view-source:";
  // Before the source view commits, only the address the program asked for names it.
  for (const std::string& shown : {program_url(), asked_url_}) {
    if (shown.size() == kViewSource.size() + url.size() && shown.starts_with(kViewSource) && shown.ends_with(url))
      return shown;
  }
  return url;
}

void Page::download_requested() {
  if (closed_ || options_.kind != WebviewKind::kContent) return;
  const std::string shown = program_url();
  if (shown.empty() || shown == "about:blank") post(AppEvent::tab_only_downloaded(options_.tab_id));
}

bool Page::shows_our_page() const {
  return is_engine_internal(url().toString(QUrl::FullyEncoded).toStdString());
}

void Page::load_program_url(const std::string& url) {
  asked_url_ = url;
  load(engine_qurl(url));
}

void Page::answer_fullscreen(bool on) {
  if (fullscreen_request_) {
    QWebEngineFullScreenRequest request = std::move(*fullscreen_request_);
    fullscreen_request_.reset();
    if (on) {
      request.accept();
      fullscreen_ = true;
      ctx_.fullscreen_tab = options_.tab_id;
      return;
    }
    // A plain refusal leaves the engine waiting for this request for good
    // (the page's later ones queue behind it), so it is granted and ended at
    // once: the page sees it begin and end, the window never changes.
    request.accept();
    fullscreen_ = true;
  }
  if (on || !fullscreen_) return;
  // The engine leaves it and then tells us, as when the page itself leaves.
  fullscreen_ = false;
  if (ctx_.fullscreen_tab == options_.tab_id) ctx_.fullscreen_tab = 0;
  triggerAction(QWebEnginePage::ExitFullScreen);
}

std::uint64_t Page::hold_opened_page(QWebEngineNewWindowRequest& req) {
  WebviewOptions held = options_;
  held.tab_id = 0;
  auto* page = new Page(ctx_, held, profile(), nullptr);
  page->held_ = true;
  req.openIn(page);
  const std::uint64_t n = ++ctx_.last_held;
  ctx_.held_pages[n] = page;
  // A tab the program refused never claims it: the page goes unseen.
  QTimer::singleShot(std::chrono::seconds(20), page, [this_ctx = &ctx_, n] {
    auto it = this_ctx->held_pages.find(n);
    if (it == this_ctx->held_pages.end()) return;
    if (it->second) {
      it->second->mark_closed();
      it->second->deleteLater();
    }
    this_ctx->held_pages.erase(it);
  });
  return n;
}

void Page::adopt(const WebviewOptions& options) {
  options_ = options;
  held_ = false;
  // Its first load was let through while no tab existed; the tab's site
  // scripts go in now (the engine runs them from the next document on).
  if (!held_navigation_.isEmpty())
    ctx_.policy->navigation(options_.tab_id, program_form(held_navigation_), options_.is_private);
  if (!title().isEmpty()) post(AppEvent::title_changed(options_.tab_id, title().toStdString()));
  if (!isLoading() && !url().isEmpty()) post(AppEvent::navigation(options_.tab_id, program_url(), false));
}

void Page::on_message(const QString& origin, const QString& text) {
  if (closed_) return;
  // Both must agree: the address the engine shows now and the origin our own
  // isolated script read when the text was posted. A page that navigated away
  // between the two is not taken for ours.
  const bool ours = shows_our_page() && is_engine_origin(origin.toStdString());
  if (auto e = event_for_message(options_.kind, options_.tab_id, ours, text.toStdString(), program_url()))
    post(std::move(*e));
}

void Page::wire_signals() {
  if (options_.kind != WebviewKind::kContent) {
    connect(this, &QWebEnginePage::featurePermissionRequested, this,
            [this](const QUrl& origin, Feature f) { setFeaturePermission(origin, f, PermissionDeniedByUser); });
    return;
  }
  connect(this, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
    if (closed_) return;
    const std::string url = address_of_load(info.url());
    if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
      collapser_.new_document();
      post(AppEvent::navigation(options_.tab_id, url, true));
      return;
    }
    collapser_.again();
    // A load that ended without a page of its own (it became a download, or
    // was stopped) leaves the old page committed: that is what the tab shows.
    // A tab that never had one shows nothing, or the blank page it opened
    // with; only a failure may still bring the engine's error page.
    const std::string shown = program_url();
    const bool blank = shown.empty() || shown == "about:blank";
    const bool kept_old = info.status() != QWebEngineLoadingInfo::LoadSucceededStatus && shown != url &&
                          (!blank || info.status() == QWebEngineLoadingInfo::LoadStoppedStatus);
    last_done_url_ = kept_old ? shown : url;
    const bool failed = info.status() == QWebEngineLoadingInfo::LoadFailedStatus;
    // The engine's error page shows for a failed load of the tab's own address;
    // a server's error page (404 and the like) is the site's own page, and a
    // stopped load (ERR_ABORTED) keeps the page.
    const bool error_page = !kept_old && failed &&
                            info.errorDomain() != QWebEngineLoadingInfo::HttpStatusCodeDomain &&
                            info.errorCode() != -3;
    post(AppEvent::navigation(options_.tab_id, last_done_url_, false, error_page));
    if (kept_old) return;
    if (!failed) return;
    if (auto instead = ctx_.policy->navigation_failed(navigation_error(info.errorCode()), url))
      post(AppEvent::navigate_tab(options_.tab_id, *instead));
  });
  // Same-document navigations (fragments, history.pushState) change the
  // address without a load; the tab still has to learn its new address.
  connect(this, &QWebEnginePage::urlChanged, this, [this](const QUrl& u) {
    if (closed_) return;
    std::string url = program_form(u);
    set_local_rights(shows_our_page());
    if (isLoading()) return;
    if (url == last_done_url_ || last_done_url_.empty()) return;
    last_done_url_ = url;
    post(AppEvent::navigation(options_.tab_id, url, false));
  });
  // The engine reports the icon it found (a page's icon link, else the
  // site's favicon.ico), so web pages need no script of ours to tell us.
  connect(this, &QWebEnginePage::iconUrlChanged, this, [this](const QUrl& icon) {
    const QString scheme = icon.scheme();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return;
    std::string url = icon.toString(QUrl::FullyEncoded).toStdString();
    if (url.size() < 2048) post(AppEvent::icon_changed(options_.tab_id, std::move(url)));
  });
  connect(this, &QWebEnginePage::titleChanged, this, [this](const QString& title) {
    post(AppEvent::title_changed(options_.tab_id, title.toStdString()));
  });
  // Never a new window: the address opens as a tab (the request is refused
  // by not accepting it).
  connect(this, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest& req) {
    // The program's load of the new tab would be the user's, so a file page
    // could send what it read in the address.
    if (from_local_document(url())) {
      trace("open request refused: from a local file");
      return;
    }
    const std::string url = program_form(req.requestedUrl());
    if (options_.kind == WebviewKind::kContent && ctx_.policy->blocks_window(url, program_form(this->url()))) {
      trace("new window refused by a filter rule");
      post(AppEvent::blocked_request(options_.tab_id));
      return;
    }
    const bool behind = req.destination() == QWebEngineNewWindowRequest::InNewBackgroundTab;
    const bool gesture = req.isUserInitiated();
    if (url.empty()) return;
    // A window asked for with a size (a sign-in or payment dialog) talks to
    // its opener, so it keeps the engine's page; only one the user asked
    // for, since one that is refused must not have loaded at all.
    std::uint64_t adopt = 0;
    if (gesture && options_.kind == WebviewKind::kContent &&
        req.destination() == QWebEngineNewWindowRequest::InNewDialog &&
        (req.requestedUrl().scheme() == QLatin1String("https") || req.requestedUrl().scheme() == QLatin1String("http")))
      adopt = hold_opened_page(req);
    post(AppEvent::open_from_page(url, options_.tab_id, behind, gesture, adopt));
  });
  connect(this, &QWebEnginePage::featurePermissionRequested, this, &Page::on_permission_requested);
  connect(this, &QWebEnginePage::featurePermissionRequestCanceled, this, &Page::on_permission_cancelled);
  connect(this, &QWebEnginePage::fullScreenRequested, this, [this](QWebEngineFullScreenRequest request) {
    if (closed_) {
      if (request.toggleOn()) request.reject();
      else request.accept();
      return;
    }
    if (!request.toggleOn()) {
      // Leaving is never refused: the page's own exit, a navigation, or the
      // engine answering our own request to leave.
      request.accept();
      fullscreen_request_.reset();
      fullscreen_ = false;
      if (ctx_.fullscreen_tab == options_.tab_id) ctx_.fullscreen_tab = 0;
      post(AppEvent::page_fullscreen(options_.tab_id, false));
      return;
    }
    fullscreen_request_ = std::move(request);
    post(AppEvent::page_fullscreen(options_.tab_id, true));
  });
}

}  // namespace tovra::qt
