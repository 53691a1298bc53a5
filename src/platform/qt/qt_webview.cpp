#include "platform/qt/qt_webview.h"

#include <QColor>
#include <QPrintDialog>
#include <QPrinter>
#include <QTimer>
#include <QWebChannel>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>

#include "platform/qt/engine_url.h"
#include "platform/qt/page_messages.h"
#include "platform/qt/scripts.h"

namespace tovra::qt {
namespace {

constexpr const char* kSchemeScriptName = "tv-scheme";

QUrl engine_qurl(const std::string& program_url) {
  return QUrl(QString::fromStdString(to_engine_url(program_url)));
}

std::string program_form(const QUrl& url) {
  return to_program_url(url.toString(QUrl::FullyEncoded).toStdString());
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

// A request to the address the program uses for its own pages, made over the
// real network, would let a local server pose as one of our pages.
bool spoofs_internal_origin(const QUrl& url) {
  const QString scheme = url.scheme();
  if (scheme != QLatin1String("http") && scheme != QLatin1String("https") &&
      scheme != QLatin1String("ws") && scheme != QLatin1String("wss"))
    return false;
  const QString host = url.host().toLower();
  return host == QLatin1String("tovra.localhost") || host.endsWith(QLatin1String(".tovra.localhost"));
}

// Whether a permission is granted. A request the hook leaves undecided is
// denied: this browser has no prompt to ask the user with.
bool permission_granted(const ShellHooks& hooks, const std::string& origin, QWebEnginePage::Feature f) {
  if (!hooks.permission) return false;
  auto ask = [&](int kind) { return hooks.permission(origin, kind) == PermissionAnswer::kAllow; };
  switch (f) {
    case QWebEnginePage::Notifications: return ask(kPermissionNotifications);
    case QWebEnginePage::Geolocation: return ask(kPermissionLocation);
    case QWebEnginePage::MediaAudioCapture: return ask(kPermissionMicrophone);
    case QWebEnginePage::MediaVideoCapture: return ask(kPermissionCamera);
    case QWebEnginePage::MediaAudioVideoCapture: return ask(kPermissionCamera) && ask(kPermissionMicrophone);
    default: return ask(0);
  }
}

}  // namespace

QString scheme_override_mode(ColorScheme wanted, ColorScheme process, bool system_dark) {
  auto dark = [&](ColorScheme s) { return s == ColorScheme::kDark || (s == ColorScheme::kAuto && system_dark); };
  if (dark(wanted) == dark(process)) return QString();
  return dark(wanted) ? QStringLiteral("dark") : QStringLiteral("light");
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
  // Our scheme is local (web pages cannot reach it); without this, our own
  // pages could not follow a link to the web or show a site's icon.
  settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
  auto* channel = new QWebChannel(this);
  channel->registerObject(QStringLiteral("tovra_bridge"), new Bridge(this));
  setWebChannel(channel, QWebEngineScript::ApplicationWorld);
  scripts().insert(make_script("tv-ipc", scripts::ipc_main_world(), QWebEngineScript::MainWorld, true));
  scripts().insert(make_script("tv-bridge", scripts::ipc_bridge(ctx.qwebchannel_js),
                               QWebEngineScript::ApplicationWorld, false));
  scripts().insert(make_script("tv-fetch", scripts::fetch_shim(), QWebEngineScript::MainWorld, false));
  setBackgroundColor(QColor(QRgb(options.background)));
  wire_signals();
}

Page::~Page() { closed_ = true; }

void Page::post(AppEvent e) {
  if (closed_ || !ctx_.proxy) return;
  ctx_.proxy->post(std::move(e));
}

std::string Page::program_url() const { return program_form(url()); }

bool Page::shows_our_page() const {
  return is_engine_internal(url().toString(QUrl::FullyEncoded).toStdString());
}

void Page::load_program_url(const std::string& url) { load(engine_qurl(url)); }

void Page::on_message(const QString& origin, const QString& text) {
  if (closed_) return;
  // Both must agree: the address the engine shows now and the origin our own
  // isolated script read when the text was posted. A page that navigated away
  // between the two is not taken for ours.
  const bool ours = shows_our_page() && origin.toStdString() == kEngineOrigin;
  if (auto e = event_for_message(options_.kind, options_.tab_id, ours, text.toStdString(), program_url()))
    post(std::move(*e));
}

void Page::on_request(QWebEngineUrlRequestInfo& info) {
  if (closed_) return;
  const QUrl url = info.requestUrl();
  if (spoofs_internal_origin(url)) {
    info.block(true);
    return;
  }
  const QString scheme = url.scheme();
  if (scheme == QLatin1String("data") || scheme == QLatin1String("blob") || scheme == QLatin1String("tovra"))
    return;
  if (options_.kind != WebviewKind::kContent || !ctx_.hooks.request) return;
  RequestFacts facts;
  facts.tab_id = options_.tab_id;
  facts.url = program_form(url);
  facts.source = request_source_;
  facts.context = web_resource_context(static_cast<int>(info.resourceType()));
  const RequestVerdict verdict = ctx_.hooks.request(facts);
  if (verdict.block) {
    info.block(true);
    post(AppEvent::blocked_request(options_.tab_id));
  } else if (verdict.send_gpc) {
    info.setHttpHeader("Sec-GPC", "1");
  }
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
      return url.scheme() == QLatin1String("data") || url == html_base_;
    case WebviewKind::kPopup:
      return is_engine_internal(engine);
    case WebviewKind::kContent:
      break;
  }
  if (!is_main_frame) return true;
  // Web pages cannot reach our pages (the scheme is local); a page of ours
  // opened from a link of another of ours is fine.
  if (is_engine_internal(engine) && type != NavigationTypeTyped && type != NavigationTypeReload &&
      type != NavigationTypeBackForward && !shows_our_page())
    return false;
  if (!ctx_.hooks.navigation || !owner_) return true;
  const NavigationVerdict v = ctx_.hooks.navigation(*owner_, options_.tab_id, program_form(url));
  if (v.allow) return true;
  if (!v.instead.empty()) post(AppEvent::navigate_tab(options_.tab_id, v.instead));
  return false;
}

void Page::wire_signals() {
  if (options_.kind != WebviewKind::kContent) {
    connect(this, &QWebEnginePage::featurePermissionRequested, this,
            [this](const QUrl& origin, Feature f) { setFeaturePermission(origin, f, PermissionDeniedByUser); });
    return;
  }
  connect(this, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
    if (closed_) return;
    const std::string url = program_form(info.url());
    if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
      post(AppEvent::navigation(options_.tab_id, url, true));
      return;
    }
    last_done_url_ = url;
    post(AppEvent::navigation(options_.tab_id, url, false));
    if (info.status() != QWebEngineLoadingInfo::LoadFailedStatus || !ctx_.hooks.navigation_failed) return;
    if (auto status = web_error_status(info.errorCode())) {
      if (auto instead = ctx_.hooks.navigation_failed(options_.tab_id, *status, url))
        post(AppEvent::navigate_tab(options_.tab_id, *instead));
    }
  });
  // Same-document navigations (fragments, history.pushState) change the
  // address without a load; the tab still has to learn its new address.
  connect(this, &QWebEnginePage::urlChanged, this, [this](const QUrl& u) {
    if (closed_) return;
    std::string url = program_form(u);
    request_source_ = url;
    if (isLoading()) return;
    if (url == last_done_url_ || last_done_url_.empty()) return;
    last_done_url_ = url;
    post(AppEvent::navigation(options_.tab_id, url, false));
  });
  connect(this, &QWebEnginePage::titleChanged, this, [this](const QString& title) {
    post(AppEvent::title_changed(options_.tab_id, title.toStdString()));
  });
  // Never a new window: the address opens as a tab (the request is refused
  // by not accepting it).
  connect(this, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest& req) {
    const std::string url = program_form(req.requestedUrl());
    if (!url.empty()) post(AppEvent::open_url(url));
  });
  connect(this, &QWebEnginePage::featurePermissionRequested, this, [this](const QUrl& origin, Feature f) {
    const bool allow = !closed_ && permission_granted(ctx_.hooks, program_form(origin), f);
    setFeaturePermission(origin, f, allow ? PermissionGrantedByUser : PermissionDeniedByUser);
  });
}

// ---- QtWebview ----

QtWebview::QtWebview(ShellContext& ctx, const WebviewOptions& options) : ctx_(ctx), options_(options) {
  QWebEngineProfile* profile = options.is_private ? ctx.private_profile : ctx.profile;
  view_ = new QWebEngineView(ctx.host);
  view_->setProperty("tovra_kind", static_cast<int>(options.kind));
  page_ = new Page(ctx, options, profile, view_);
  page_->set_owner(this);
  view_->setPage(page_);
  view_->setContextMenuPolicy(options.kind == WebviewKind::kContent ? Qt::DefaultContextMenu
                                                                    : Qt::NoContextMenu);
  set_bounds(options.bounds);
  set_scheme_script(scheme_override_mode(options.scheme, ctx.process_scheme, ctx.system_dark));
  document_ready_ = options.kind == WebviewKind::kContent;
  if (!document_ready_) {
    QObject::connect(page_, &QWebEnginePage::loadFinished, view_, [this](bool) {
      if (document_ready_ || !page_) return;
      document_ready_ = true;
      std::vector<QString> scripts = std::move(pending_scripts_);
      pending_scripts_.clear();
      for (const QString& js : scripts) page_->runJavaScript(js, QWebEngineScript::MainWorld);
    });
  }
  if (options.kind == WebviewKind::kContent) {
    // window.print() asks the view; the system's print dialog chooses where.
    QWebEngineView* view = view_;
    QObject::connect(view, &QWebEngineView::printRequested, view, [view] {
      auto* printer = new QPrinter(QPrinter::HighResolution);
      QPrintDialog dialog(printer, view);
      dialog.setWindowTitle(QStringLiteral("Print"));
      if (dialog.exec() != QDialog::Accepted) {
        delete printer;
        return;
      }
      QObject::connect(view, &QWebEngineView::printFinished, view, [printer](bool) { delete printer; },
                       Qt::SingleShotConnection);
      view->print(printer);
    });
  }
  view_->show();
  if (options.kind == WebviewKind::kPopup) view_->raise();
}

QtWebview::~QtWebview() { close(); }

void QtWebview::navigate(const std::string& url) {
  if (page_) page_->load_program_url(url);
}

void QtWebview::load_html(const std::string& html) {
  if (!page_) return;
  const QUrl base(QString::fromUtf8(kToolbarEngineUrl.data(), kToolbarEngineUrl.size()));
  page_->set_html_base(base);
  page_->setHtml(QString::fromStdString(html), base);
}

void QtWebview::reload() {
  if (page_) page_->triggerAction(QWebEnginePage::Reload);
}

void QtWebview::hard_reload() {
  if (page_) page_->triggerAction(QWebEnginePage::ReloadAndBypassCache);
}

void QtWebview::run_script(const std::string& js) {
  if (!page_) return;
  if (!document_ready_) {
    pending_scripts_.push_back(QString::fromStdString(js));
    return;
  }
  page_->runJavaScript(QString::fromStdString(js), QWebEngineScript::MainWorld);
}

void QtWebview::set_bounds(const Rect& r) {
  if (view_) view_->setGeometry(r.x, r.y, std::max(1, r.width), std::max(1, r.height));
}

void QtWebview::set_visible(bool visible) {
  visible_ = visible;
  if (view_) view_->setVisible(visible);
}

void QtWebview::focus() {
  if (!view_) return;
  view_->setFocus(Qt::OtherFocusReason);
  if (QWidget* proxy = view_->focusProxy()) proxy->setFocus(Qt::OtherFocusReason);
}

void QtWebview::set_zoom(double factor) {
  if (page_) page_->setZoomFactor(factor);
}

void QtWebview::set_background(std::uint32_t rgb) {
  if (page_) page_->setBackgroundColor(QColor(QRgb(rgb)));
}

void QtWebview::set_muted(bool muted) {
  if (page_) page_->setAudioMuted(muted);
}

bool QtWebview::playing_audio() const { return page_ && page_->recentlyAudible(); }

void QtWebview::suspend() {
  if (!page_) return;
  // The engine only freezes a page nobody can see.
  if (view_ && view_->isVisible()) view_->hide();
  page_->setLifecycleState(QWebEnginePage::LifecycleState::Frozen);
}

void QtWebview::resume() {
  if (page_) page_->setLifecycleState(QWebEnginePage::LifecycleState::Active);
}

void QtWebview::set_memory_low(bool) {
  // The engine has no memory target per page; hidden pages already run at
  // background priority, and sleeping tabs are frozen by suspend().
}

int QtWebview::add_init_script(const std::string& js) {
  if (!page_) return 0;
  const int id = next_script_id_++;
  page_->scripts().insert(make_script(QStringLiteral("tv-init-%1").arg(id), QString::fromStdString(js),
                                      QWebEngineScript::MainWorld, true));
  return id;
}

void QtWebview::remove_init_script(int id) {
  if (!page_) return;
  for (const QWebEngineScript& s : page_->scripts().find(QStringLiteral("tv-init-%1").arg(id)))
    page_->scripts().remove(s);
}

void QtWebview::open_devtools() {
  if (!page_ || !view_) return;
  if (devtools_) {
    devtools_->show();
    devtools_->raise();
    devtools_->activateWindow();
    return;
  }
  auto* tools = new QWebEngineView();
  tools->setAttribute(Qt::WA_DeleteOnClose);
  tools->setWindowTitle(QStringLiteral("DevTools - Tovra"));
  auto* tools_page = new QWebEnginePage(page_->profile(), tools);
  tools->setPage(tools_page);
  page_->setDevToolsPage(tools_page);
  tools->resize(1000, 700);
  tools->show();
  devtools_ = tools;
}

void QtWebview::set_scheme_script(const QString& mode) {
  if (!page_) return;
  for (const QWebEngineScript& s : page_->scripts().find(QLatin1String(kSchemeScriptName)))
    page_->scripts().remove(s);
  // Only our own documents: web pages keep the scheme the engine started with.
  const QString src = QStringLiteral("if(location.protocol==='tovra:'){") + scripts::scheme_override(mode) +
                      QStringLiteral("}");
  page_->scripts().insert(make_script(QLatin1String(kSchemeScriptName), src, QWebEngineScript::MainWorld, false));
}

void QtWebview::set_color_scheme(ColorScheme scheme) {
  options_.scheme = scheme;
  const QString mode = scheme_override_mode(scheme, ctx_.process_scheme, ctx_.system_dark);
  set_scheme_script(mode);
  if (page_ && page_->shows_our_page())
    page_->runJavaScript(QStringLiteral("window.__tvScheme&&__tvScheme('%1')").arg(mode), QWebEngineScript::MainWorld);
}

std::string QtWebview::current_url() const { return page_ ? page_->program_url() : std::string(); }

void QtWebview::print() {
  if (page_) page_->runJavaScript(QStringLiteral("window.print()"), QWebEngineScript::MainWorld);
}

void QtWebview::close() {
  if (!view_) return;
  if (options_.kind == WebviewKind::kContent && ctx_.hooks.webview_closed)
    ctx_.hooks.webview_closed(options_.tab_id);
  if (page_) {
    page_->mark_closed();
    page_->set_owner(nullptr);
    page_->disconnect();
  }
  if (devtools_) devtools_->close();
  view_->hide();
  view_->deleteLater();
  view_ = nullptr;
  page_ = nullptr;
}

}  // namespace tovra::qt
