#pragma once
#include <QObject>

#include "api/events.h"
#include "platform/qt/shell_context.h"

class QWidget;

namespace tovra::qt {

// Esc leaves a page's element full screen, wherever the keyboard is in the
// window; the key is consumed then and posted as the "fsesc" command. At any
// other time Esc is the page's (closing its own dialogs, stopping a game).
// `window` is the main window and the parent.
class FullScreenEscape final : public QObject {
 public:
  FullScreenEscape(const ShellContext& ctx, EventProxy& proxy, QWidget* window);
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  const ShellContext& ctx_;
  EventProxy& proxy_;
  QWidget* window_;
};

}  // namespace tovra::qt
