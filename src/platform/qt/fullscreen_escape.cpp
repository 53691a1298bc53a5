#include "platform/qt/fullscreen_escape.h"

#include <QKeyEvent>
#include <QWidget>

namespace tovra::qt {

FullScreenEscape::FullScreenEscape(const ShellContext& ctx, EventProxy& proxy, QWidget* window)
    : QObject(window), ctx_(ctx), proxy_(proxy), window_(window) {}

bool FullScreenEscape::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() != QEvent::KeyPress || ctx_.fullscreen_tab == 0) return false;
  auto* ke = static_cast<QKeyEvent*>(e);
  if (ke->key() != Qt::Key_Escape || (ke->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget || widget->window() != window_) return false;
  proxy_.post(AppEvent::key("fsesc"));
  return true;
}

}  // namespace tovra::qt
