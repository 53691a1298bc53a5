#include "platform/qt/qt_webview.h"

#include <QColor>
#include <QDataStream>
#include <QPrintDialog>
#include <QPrinter>
#include <QTimer>
#include <QWebEngineContextMenuRequest>
#include <QWebEngineFindTextResult>
#include <QWebEngineHistory>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>

#include "core/trace.h"
#include "platform/qt/engine_url.h"
#include "platform/qt/history_state.h"
#include "platform/qt/link_bubble.h"
#include "platform/qt/page_paint.h"
#include "platform/qt/print_preview.h"
#include "platform/qt/save_as.h"
#include "platform/qt/qt_webview_internal.h"
#include "platform/qt/scheme_handler.h"
#include "platform/qt/scripts.h"

namespace tovra::qt {
namespace {

constexpr const char* kSchemeScriptName = "tv-scheme";

}  // namespace

QString scheme_override_mode(ColorScheme wanted, ColorScheme process, bool system_dark) {
  const bool dark = shows_dark(wanted, system_dark);
  if (dark == shows_dark(process, system_dark)) return QString();
  return dark ? QStringLiteral("dark") : QStringLiteral("light");
}

// ---- QtWebview ----

QtWebview::QtWebview(ShellContext& ctx, const WebviewOptions& options) : ctx_(ctx), options_(options) {
  QWebEngineProfile* profile = options.is_private ? ctx.private_profile : ctx.profile;
  view_ = new QWebEngineView(ctx.host);
  paint_frames_directly(view_);
  view_->setProperty("tovra_kind", static_cast<int>(options.kind));
  if (options.adopt && options.kind == WebviewKind::kContent) {
    auto held = ctx.held_pages.find(options.adopt);
    if (held != ctx.held_pages.end()) {
      if (held->second && held->second->profile() == profile) {
        page_ = held->second;
        page_->setParent(view_);
        page_->adopt(options);
      }
      ctx.held_pages.erase(held);
    }
  }
  if (!page_) page_ = new Page(ctx, options, profile, view_);
  view_->setPage(page_);
  // Content pages get our own menu, in the window's style; our pages none.
  view_->setContextMenuPolicy(options.kind == WebviewKind::kContent ? Qt::CustomContextMenu : Qt::NoContextMenu);
  if (options.kind == WebviewKind::kContent) {
    QObject::connect(view_, &QWidget::customContextMenuRequested, view_,
                     [this](const QPoint& at) { show_context_menu(at); });
    link_bubble_ = new LinkBubble(view_, options.scheme, ctx.system_dark);
    QObject::connect(page_, &QWebEnginePage::linkHovered, link_bubble_,
                     [bubble = link_bubble_](const QString& url) { bubble->show_link(url); });
  }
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
    // window.print() asks the view; the preview shows what goes to paper.
    QWebEngineView* view = view_;
    QObject::connect(view, &QWebEngineView::printRequested, view, [view, &ctx] { show_print_preview(view, ctx); });
  }
  // A popup never takes the keyboard by loading: the suggestion list opens
  // while the user types in the address field. Popups that want the keys
  // (find bar, tab search) are given them by the handler.
  if (options.kind == WebviewKind::kPopup) {
    page_->settings()->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
    view_->setFocusPolicy(Qt::ClickFocus);
  }
  view_->show();
  if (options.kind == WebviewKind::kPopup) view_->raise();
}

QtWebview::~QtWebview() { close(); }

void QtWebview::navigate(const std::string& url) {
  if (page_) page_->load_program_url(url);
}

void QtWebview::load_html(const std::string& html) {
  if (!page_ || !ctx_.scheme) return;
  const std::string_view at = options_.kind == WebviewKind::kSidePanel ? kSidePanelEngineUrl : kToolbarEngineUrl;
  const QUrl url(QString::fromUtf8(at.data(), static_cast<qsizetype>(at.size())));
  ctx_.scheme->hand_over(url.path(), QByteArray::fromStdString(html));
  page_->set_html_base(url);
  page_->load(url);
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
  // suspend() hid the view to freeze it; the open tab must be seen again.
  if (view_ && visible_ && !view_->isVisible()) view_->show();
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
  const QString src = QStringLiteral("if(") + scripts::is_our_document() + QStringLiteral("){") + scripts::scheme_override(mode) +
                      QStringLiteral("}");
  page_->scripts().insert(make_script(QLatin1String(kSchemeScriptName), src, QWebEngineScript::MainWorld, false));
}

void QtWebview::set_color_scheme(ColorScheme scheme) {
  options_.scheme = scheme;
  const QString mode = scheme_override_mode(scheme, ctx_.process_scheme, ctx_.system_dark);
  set_scheme_script(mode);
  if (link_bubble_) link_bubble_->set_scheme(scheme, ctx_.system_dark);
  if (page_ && page_->shows_our_page())
    page_->runJavaScript(QStringLiteral("window.__tvScheme&&__tvScheme('%1')").arg(mode), QWebEngineScript::MainWorld);
}

std::string QtWebview::current_url() const { return page_ ? page_->program_url() : std::string(); }

bool QtWebview::can_go_back() const { return page_ && page_->history()->canGoBack(); }

bool QtWebview::can_go_forward() const { return page_ && page_->history()->canGoForward(); }

std::string QtWebview::history_state() const {
  // A page that never loaded (or only the blank start) has nothing to keep.
  if (!page_ || options_.kind != WebviewKind::kContent || page_->history()->count() == 0) return {};
  return encode_history(*page_->history());
}

bool QtWebview::restore_history(const std::string& state) {
  if (!page_ || options_.kind != WebviewKind::kContent) return false;
  const auto bytes = decode_history(state);
  if (!bytes) {
    trace("tab history not restored: damaged or refused");
    return false;
  }
  QDataStream in(*bytes);
  in >> *page_->history();
  return in.status() == QDataStream::Ok && page_->history()->count() > 0;
}

bool QtWebview::find_text(const std::string& text, bool back, std::function<void(int, int)> done) {
  if (!page_) return true;
  if (text.empty()) {
    // Ending a search leaves its last match selected; an emptied query
    // clears the highlight and that selection both.
    page_->findText(QString());
    page_->runJavaScript(QStringLiteral("getSelection().removeAllRanges()"), QWebEngineScript::MainWorld);
    if (done) done(0, 0);
    return true;
  }
  const QWebEnginePage::FindFlags flags = back ? QWebEnginePage::FindBackward : QWebEnginePage::FindFlags();
  // The result arrives later; a page closed meanwhile drops it with itself.
  page_->findText(QString::fromStdString(text), flags, [done = std::move(done)](const QWebEngineFindTextResult& r) {
    if (done) done(r.activeMatch(), r.numberOfMatches());
  });
  return true;
}

void QtWebview::print() {
  // The preview runs its own loop: not inside the handler that asked for it.
  if (view_ && page_)
    QTimer::singleShot(0, view_, [view = view_, &ctx = ctx_] {
      if (view) show_print_preview(view, ctx);
    });
}

void QtWebview::show_context_menu(const QPoint& at) {
  if (!view_ || !page_ || page_->closed()) return;
  const QWebEngineContextMenuRequest* r = view_->lastContextMenuRequest();
  if (!r) return;
  event::ContextMenu m;
  m.tab_id = options_.tab_id;
  const QPoint in_window = view_->mapTo(view_->window(), at);
  m.x = in_window.x();
  m.y = in_window.y();
  auto program = [](const QUrl& u) {
    return u.isEmpty() ? std::string() : to_program_url(u.toString(QUrl::FullyEncoded).toStdString());
  };
  m.link = program(r->linkUrl());
  m.link_text = r->linkText().left(500).toStdString();
  if (r->mediaType() == QWebEngineContextMenuRequest::MediaTypeImage) m.image = program(r->mediaUrl());
  m.selection = r->selectedText().left(4000).toStdString();
  m.editable = r->isContentEditable();
  if (ctx_.proxy) ctx_.proxy->post(AppEvent::context_menu(std::move(m)));
}

void QtWebview::page_action(PageAction action) {
  if (!page_) return;
  using P = QWebEnginePage;
  static constexpr std::pair<PageAction, P::WebAction> kActions[] = {
      {PageAction::kUndo, P::Undo},
      {PageAction::kRedo, P::Redo},
      {PageAction::kCut, P::Cut},
      {PageAction::kCopy, P::Copy},
      {PageAction::kPaste, P::Paste},
      {PageAction::kSelectAll, P::SelectAll},
      {PageAction::kCopyLink, P::CopyLinkToClipboard},
      {PageAction::kSaveLink, P::DownloadLinkToDisk},
      {PageAction::kCopyImage, P::CopyImageToClipboard},
      {PageAction::kCopyImageAddress, P::CopyImageUrlToClipboard},
      {PageAction::kSaveImage, P::DownloadImageToDisk},
      {PageAction::kSavePage, P::SavePage},
  };
  for (const auto& [ours, engine] : kActions) {
    if (ours != action) continue;
    // The page's editing commands act where its keyboard focus is, which
    // our menu took for itself.
    if (view_) view_->setFocus(Qt::OtherFocusReason);
    if (action == PageAction::kSaveLink || action == PageAction::kSaveImage || action == PageAction::kSavePage)
      ask_where_next(ctx_, options_.tab_id);
    page_->triggerAction(engine);
    return;
  }
}

void QtWebview::answer_permission(std::uint64_t request_id, bool allow) {
  if (page_) page_->answer_permission(request_id, allow);
}

void QtWebview::set_page_fullscreen(bool on) {
  if (page_) page_->answer_fullscreen(on);
}

void QtWebview::close() {
  if (!view_) return;
  if (options_.kind == WebviewKind::kContent) ctx_.policy->webview_closed(options_.tab_id);
  if (page_) {
    page_->mark_closed();
    page_->disconnect();
  }
  if (devtools_) devtools_->close();
  view_->hide();
  view_->deleteLater();
  view_ = nullptr;
  page_ = nullptr;
}

}  // namespace tovra::qt
