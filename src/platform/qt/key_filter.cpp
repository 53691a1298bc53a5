/*
 * Turns key presses inside the window into command codes for the event loop. A press must pass
 * three tests in eventFilter: virtual_key_for knows the key, takes_shortcuts accepts the receiver,
 * and native_key_code finds a code for key and modifiers. Only then is it posted and consumed;
 * otherwise the filter returns false and Qt delivers the key as usual.
 */
#include "platform/qt/key_filter.h"

#include <QKeyEvent>
#include <QWebEngineView>
#include <QWidget>

#include "api/webview.h"

namespace tovra::qt {

std::optional<std::uint32_t> virtual_key_for(int k, bool keypad) {
  if (k >= Qt::Key_A && k <= Qt::Key_Z) return vk::kA + static_cast<std::uint32_t>(k - Qt::Key_A);
  if (keypad) {
    if (k == Qt::Key_Plus) return vk::kOemPlus;
    if (k == Qt::Key_Minus) return vk::kOemMinus;
    if (k >= Qt::Key_0 && k <= Qt::Key_9) return vk::k0 + static_cast<std::uint32_t>(k - Qt::Key_0);
    return std::nullopt;
  }
  if (k >= Qt::Key_0 && k <= Qt::Key_9) return vk::k0 + static_cast<std::uint32_t>(k - Qt::Key_0);
  switch (k) {
    case Qt::Key_Tab:
    // Qt reports Shift+Tab as Key_Backtab; folding it into Tab loses nothing, since Shift still
    // travels in the modifiers.
    case Qt::Key_Backtab: return vk::kTab;
    case Qt::Key_PageUp: return vk::kPageUp;
    case Qt::Key_PageDown: return vk::kPageDown;
    case Qt::Key_Home: return vk::kHome;
    case Qt::Key_Left: return vk::kLeft;
    case Qt::Key_Right: return vk::kRight;
    case Qt::Key_Delete: return vk::kDelete;
    case Qt::Key_F3: return vk::kF3;
    case Qt::Key_F4: return vk::kF4;
    case Qt::Key_F5: return vk::kF5;
    case Qt::Key_F6: return vk::kF6;
    case Qt::Key_F11: return vk::kF11;
    case Qt::Key_F12: return vk::kF12;
    case Qt::Key_Equal:
    case Qt::Key_Plus: return vk::kOemPlus;
    case Qt::Key_Minus:
    case Qt::Key_Underscore: return vk::kOemMinus;
    default: return std::nullopt;
  }
}

namespace {

// Whether shortcuts apply to keys sent to `o`: our window itself, or a view
// of ours other than a popup.
bool takes_shortcuts(QObject* o, QWidget* window) {
  if (o == window) return true;
  // Keys may arrive at a child widget inside a view, so the walk climbs the parents and lets the
  // nearest view decide.
  for (; o; o = o->parent()) {
    if (auto* view = qobject_cast<QWebEngineView*>(o)) {
      const QVariant kind = view->property("tovra_kind");
      // The validity test matters because toInt() on a missing property gives 0, which could pass
      // for a real kind. The window test leaves out views shown in another top-level window.
      return kind.isValid() && kind.toInt() != static_cast<int>(WebviewKind::kPopup) &&
             view->window() == window;
    }
  }
  return false;
}

}  // namespace

KeyFilter::KeyFilter(EventProxy& proxy, QWidget* window) : QObject(window), proxy_(proxy), window_(window) {}

bool KeyFilter::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() != QEvent::KeyPress) return false;
  auto* ke = static_cast<QKeyEvent*>(e);
  const Qt::KeyboardModifiers m = ke->modifiers();
  if (m & Qt::MetaModifier) return false;
  auto key = virtual_key_for(ke->key(), m & Qt::KeypadModifier);
  if (!key || !takes_shortcuts(watched, window_)) return false;
  KeyModifiers mods;
  mods.ctrl = m & Qt::ControlModifier;
  mods.shift = m & Qt::ShiftModifier;
  mods.alt = m & Qt::AltModifier;
  auto code = native_key_code(*key, mods);
  if (!code) return false;
  proxy_.post(AppEvent::key(*code));
  // True stops the event here, so the page never gets a press that was posted.
  return true;
}

}  // namespace tovra::qt
