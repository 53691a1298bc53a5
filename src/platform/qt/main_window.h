#pragma once
#include <QWidget>
#include <functional>

#include "api/events.h"
#include "api/webview.h"

namespace tovra::qt {

// The one top-level window: no system caption (the toolbar page draws it),
// every webview a child laid out by the handler.
class MainWindow final : public QWidget {
 public:
  explicit MainWindow(std::uint32_t background_rgb);

  std::function<void()> on_resized;         // size or maximized state changed
  std::function<void()> on_close_requested;  // the window manager asked to close

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void changeEvent(QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
};

// Window on MainWindow.
class QtWindow final : public Window {
 public:
  explicit QtWindow(MainWindow& w) : w_(w) {}
  void minimize() override;
  void toggle_maximize() override;
  void start_drag() override;
  void set_fullscreen(bool on) override;
  bool fullscreen() const override;
  bool maximized() const override;
  bool minimized() const override;
  int client_width() const override;
  int client_height() const override;
  double scale() const override;
  void raise() override;
  void close() override;

 private:
  MainWindow& w_;
  bool fullscreen_ = false;     // as last asked for
  bool was_maximized_ = false;  // restored when leaving full screen
  QRect normal_geometry_;       // likewise, for a window that was not maximized
};

// In full screen, tells the loop when the pointer reaches the screen's top
// edge ("fsbar": show the bars) and when it is back on a page ("fshide").
// Only a change of place is posted, not every move.
class FullScreenEdge final : public QObject {
 public:
  FullScreenEdge(MainWindow& w, const QtWindow& state, EventProxy& proxy);
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  MainWindow& w_;
  const QtWindow& state_;
  EventProxy& proxy_;
  enum class Place { kElsewhere, kTop, kPage } place_ = Place::kElsewhere;
};

// Lets the captionless window be resized from its edges: a press within a
// few pixels of the border starts the window manager's resize.
class EdgeResizer final : public QObject {
 public:
  explicit EdgeResizer(MainWindow& w);
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  MainWindow& w_;
};

}  // namespace tovra::qt
