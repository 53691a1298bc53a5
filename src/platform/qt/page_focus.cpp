#include "platform/qt/page_focus.h"

#include <QFocusEvent>
#include <QMouseEvent>
#include <QWebEngineView>
#include <QWidget>

#include "platform/qt/qt_webview.h"

namespace tovra::qt {
namespace {

// The content page that `o` belongs to, or null for our other views and
// anything outside the window.
const Page* content_page(QObject* o, const QWidget* window) {
  for (; o; o = o->parent()) {
    if (auto* view = qobject_cast<QWebEngineView*>(o)) {
      auto* page = dynamic_cast<const Page*>(view->page());
      if (!page || page->closed() || page->kind() != WebviewKind::kContent || view->window() != window)
        return nullptr;
      return page;
    }
  }
  return nullptr;
}

// Focus the user moved with keys (Tab, a shortcut). The program's own calls
// and the window coming back are not the user's move into the page, and a
// press is reported as the press itself.
bool user_moved_focus(Qt::FocusReason r) {
  switch (r) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason: return true;
    default: return false;
  }
}

}  // namespace

PageFocusWatch::PageFocusWatch(EventProxy& proxy, QWidget* window)
    : QObject(window), proxy_(proxy), window_(window) {}

bool PageFocusWatch::eventFilter(QObject* watched, QEvent* e) {
  const auto type = e->type();
  if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
    const auto stamp = static_cast<QMouseEvent*>(e)->timestamp();
    if (stamp == last_press_) return false;
    if (const Page* page = content_page(watched, window_)) {
      last_press_ = stamp;
      proxy_.post(AppEvent::page_focused(page->tab_id()));
    }
  } else if (type == QEvent::FocusIn && user_moved_focus(static_cast<QFocusEvent*>(e)->reason())) {
    if (const Page* page = content_page(watched, window_)) proxy_.post(AppEvent::page_focused(page->tab_id()));
  }
  return false;
}

}  // namespace tovra::qt
