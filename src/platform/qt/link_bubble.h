#pragma once
// Where the link under the pointer goes, in a small bubble at the page's
// bottom left (the bottom right while the pointer is near that corner). It
// takes no input: a click meant for the page behind it reaches the page.
#include <QLabel>
#include <QTimer>

#include "api/webview.h"

namespace tovra::qt {

class LinkBubble final : public QLabel {
 public:
  LinkBubble(QWidget* view, ColorScheme scheme, bool system_dark);
  // `url` as the engine names it; empty hides the bubble.
  void show_link(const QString& url);
  void set_scheme(ColorScheme scheme, bool system_dark);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void place();

  QWidget* view_;
  QString url_;
  QTimer hide_later_;
};

}  // namespace tovra::qt
