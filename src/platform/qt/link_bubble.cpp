#include "platform/qt/link_bubble.h"

#include <QCursor>
#include <QEvent>
#include <QFontMetrics>

#include "core/internal_urls.h"
#include "core/trace.h"
#include "platform/qt/engine_url.h"

namespace tovra::qt {
namespace {

constexpr int kMargin = 0;
constexpr int kPadX = 8, kPadY = 4;
// A pointer that leaves one link for the next keeps the bubble up without a flicker.
constexpr int kHideDelayMs = 120;

QString style_for(bool dark) {
  // The panel's card, text and line colours of the theme.
  const char* bg = dark ? "#2a2a2d" : "#ffffff";
  const char* fg = dark ? "#ececee" : "#1d1d1f";
  const char* line = dark ? "#3b3b40" : "#e3e2df";
  return QStringLiteral("QLabel{background:%1;color:%2;border:1px solid %3;border-left:0;border-bottom:0;"
                        "border-top-right-radius:6px;padding:%4px %5px;font-size:12px;}")
      .arg(QLatin1String(bg), QLatin1String(fg), QLatin1String(line))
      .arg(kPadY)
      .arg(kPadX);
}

}  // namespace

LinkBubble::LinkBubble(QWidget* view, ColorScheme scheme, bool system_dark) : QLabel(view), view_(view) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setTextFormat(Qt::PlainText);
  setFocusPolicy(Qt::NoFocus);
  set_scheme(scheme, system_dark);
  hide();
  hide_later_.setSingleShot(true);
  hide_later_.setInterval(kHideDelayMs);
  connect(&hide_later_, &QTimer::timeout, this, [this] {
    if (url_.isEmpty()) hide();
  });
  view_->installEventFilter(this);
}

void LinkBubble::set_scheme(ColorScheme scheme, bool system_dark) {
  setStyleSheet(style_for(shows_dark(scheme, system_dark)));
}

void LinkBubble::show_link(const QString& url) {
  url_ = url;
  if (url.isEmpty()) {
    hide_later_.start();
    return;
  }
  hide_later_.stop();
  // Our pages by the name the address bar gives them.
  const std::string program = to_program_url(url.toStdString());
  const std::string shown = is_internal(program) ? address_bar_text(program) : program;
  const QString text = QString::fromStdString(shown.empty() ? program : shown);
  const int most = std::max(80, view_->width() / 2 - 2 * kPadX);
  setText(QFontMetrics(font()).elidedText(text, Qt::ElideMiddle, most));
  place();
  if (isHidden()) trace("link bubble shown");
  show();
  raise();
}

void LinkBubble::place() {
  adjustSize();
  const int y = view_->height() - height() - kMargin;
  QRect left(kMargin, y, width(), height());
  // Out of the pointer's way: where the user reads and clicks stays clear.
  const QPoint pointer = view_->mapFromGlobal(QCursor::pos());
  if (left.adjusted(0, -24, 24, 0).contains(pointer)) left.moveLeft(view_->width() - width() - kMargin);
  setGeometry(left);
}

bool LinkBubble::eventFilter(QObject* watched, QEvent* event) {
  if (watched == view_) {
    if (event->type() == QEvent::Leave || event->type() == QEvent::Hide) {
      url_.clear();
      hide();
    } else if (event->type() == QEvent::Resize && isVisible()) {
      place();
    }
  }
  return QLabel::eventFilter(watched, event);
}

}  // namespace tovra::qt
