#pragma once
#include <QObject>
#include <cstdint>
#include <optional>

#include "api/events.h"
#include "ui/keys.h"

class QKeyEvent;

namespace tovra::qt {

// The virtual-key value the shortcut table reads for a Qt key, or nothing
// when the table has no use for the key. Keypad keys are left to the page's
// own table, which reads their characters.
std::optional<std::uint32_t> virtual_key_for(int qt_key, bool keypad);

// Shortcuts in content tabs, before the page sees the key: a key that maps to
// a command is consumed and posted as a Key event, so one press acts once.
class KeyFilter final : public QObject {
 public:
  KeyFilter(EventProxy& proxy, QObject* parent) : QObject(parent), proxy_(proxy) {}
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  EventProxy& proxy_;
};

}  // namespace tovra::qt
