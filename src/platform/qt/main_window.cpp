#include "platform/qt/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QWebEngineView>
#include <QWindow>

namespace tovra::qt {

MainWindow::MainWindow(std::uint32_t background_rgb) {
  setWindowTitle(QStringLiteral("Tovra"));
  setWindowFlag(Qt::FramelessWindowHint, true);
  setMinimumSize(480, 300);
  resize(1280, 800);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(QRgb(background_rgb)));
  setPalette(pal);
  setAutoFillBackground(true);
}

void MainWindow::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  if (on_resized) on_resized();
}

void MainWindow::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() == QEvent::WindowStateChange && on_resized) on_resized();
}

void MainWindow::closeEvent(QCloseEvent* e) {
  // The handler saves and ends the loop; the window goes with the loop.
  e->ignore();
  if (on_close_requested) on_close_requested();
}

void QtWindow::minimize() { w_.showMinimized(); }

void QtWindow::toggle_maximize() {
  if (fullscreen_) return;
  if (w_.isMaximized()) w_.showNormal();
  else w_.showMaximized();
}

void QtWindow::start_drag() {
  if (QWindow* h = w_.windowHandle(); h && !w_.isMaximized() && !fullscreen_) h->startSystemMove();
}

void QtWindow::set_fullscreen(bool on) {
  if (on == fullscreen_) return;
  fullscreen_ = on;
  if (on) {
    was_maximized_ = w_.isMaximized();
    normal_geometry_ = w_.geometry();
    QScreen* screen = w_.screen();
    w_.showFullScreen();
    // Without a window manager that honours the full-screen state (a bare X
    // server, some kiosk setups) the request changes nothing; covering the
    // monitor ourselves gives the same result, and a manager that does honour
    // it has already put the window there.
    if (screen) w_.setGeometry(screen->geometry());
  } else if (was_maximized_) {
    w_.showMaximized();
  } else {
    w_.showNormal();
    if (normal_geometry_.isValid()) w_.setGeometry(normal_geometry_);
  }
}

// Our own record, not the widget's state: without a window manager the
// widget reports the state the X server echoes back, which never says full
// screen, and the next toggle would go full screen again instead of leaving.
bool QtWindow::fullscreen() const { return fullscreen_; }
bool QtWindow::maximized() const { return w_.isMaximized(); }
bool QtWindow::minimized() const { return w_.isMinimized(); }
int QtWindow::client_width() const { return w_.width(); }
int QtWindow::client_height() const { return w_.height(); }
double QtWindow::scale() const { return w_.devicePixelRatioF(); }

void QtWindow::raise() {
  if (w_.isMinimized()) w_.showNormal();
  w_.show();
  w_.raise();
  w_.activateWindow();
}

void QtWindow::close() { w_.hide(); }

// ---- FullScreenEdge ----

FullScreenEdge::FullScreenEdge(MainWindow& w, const QtWindow& state, EventProxy& proxy)
    : QObject(&w), w_(w), state_(state), proxy_(proxy) {}

bool FullScreenEdge::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() != QEvent::MouseMove) return false;
  if (!state_.fullscreen()) {
    place_ = Place::kElsewhere;
    return false;
  }
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget || widget->window() != &w_) return false;
  const QPoint p = w_.mapFromGlobal(static_cast<QMouseEvent*>(e)->globalPosition().toPoint());
  Place now = Place::kElsewhere;
  if (p.y() <= 1) {
    now = Place::kTop;
  } else {
    for (QObject* o = watched; o; o = o->parent()) {
      if (auto* view = qobject_cast<QWebEngineView*>(o)) {
        if (view->property("tovra_kind").toInt() == static_cast<int>(WebviewKind::kContent)) now = Place::kPage;
        break;
      }
    }
  }
  if (now == place_) return false;
  place_ = now;
  if (now == Place::kTop) proxy_.post(AppEvent::key("fsbar"));
  if (now == Place::kPage) proxy_.post(AppEvent::key("fshide"));
  return false;
}

// ---- EdgeResizer ----

EdgeResizer::EdgeResizer(MainWindow& w) : QObject(&w), w_(w) {}

bool EdgeResizer::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() != QEvent::MouseButtonPress) return false;
  auto* me = static_cast<QMouseEvent*>(e);
  if (me->button() != Qt::LeftButton || w_.isMaximized() || w_.isFullScreen()) return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget || widget->window() != &w_) return false;
  constexpr int kGrip = 5;
  const QPoint p = w_.mapFromGlobal(me->globalPosition().toPoint());
  Qt::Edges edges;
  if (p.x() < kGrip) edges |= Qt::LeftEdge;
  if (p.x() >= w_.width() - kGrip) edges |= Qt::RightEdge;
  if (p.y() < kGrip) edges |= Qt::TopEdge;
  if (p.y() >= w_.height() - kGrip) edges |= Qt::BottomEdge;
  if (!edges) return false;
  QWindow* h = w_.windowHandle();
  return h && h->startSystemResize(edges);
}

}  // namespace tovra::qt
