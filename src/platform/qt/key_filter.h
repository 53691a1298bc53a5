#pragma once
#include <QObject>
#include <cstdint>
#include <optional>

#include "api/events.h"
#include "ui/keys.h"

class QKeyEvent;
class QWidget;

namespace tovra::qt {

// The virtual-key value the shortcut table reads for a Qt key, or nothing
// when the table has no use for the key. The keypad's "+", "-" and digits
// read as the main row's, so Ctrl with them zooms as Ctrl with those does;
// its other keys are left alone.
std::optional<std::uint32_t> virtual_key_for(int qt_key, bool keypad);

// Shortcuts wherever the keyboard is in the window (a tab, the toolbar, the
// side panel or the bare window), before a page sees the key: a key that maps
// to a command is consumed and posted as a Key event, so one press acts once
// and no page can swallow it. Popups keep their own keys (the find bar's
// Enter, the menu's arrows). `window` is the main window and the parent.
class KeyFilter final : public QObject {
 public:
  KeyFilter(EventProxy& proxy, QWidget* window);
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  EventProxy& proxy_;
  QWidget* window_;
};

}  // namespace tovra::qt
