#pragma once
#include <QObject>
#include <cstdint>

#include "api/events.h"

class QWidget;

namespace tovra::qt {

// Tells the loop when the user moves into a tab's page: a mouse press in it,
// or the keyboard brought there from elsewhere in the window. Web pages have
// no channel to say so themselves, and need none: the window sees it first.
// The program's own focus calls (a popup closing, a navigation) are not the
// user's and are not reported. `window` is the main window and the parent.
class PageFocusWatch final : public QObject {
 public:
  PageFocusWatch(EventProxy& proxy, QWidget* window);
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  EventProxy& proxy_;
  QWidget* window_;
  // A press travels up from the engine's widget to the view: one report each.
  std::uint64_t last_press_ = 0;
};

}  // namespace tovra::qt
