#include "platform/qt/page_paint.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGRendererInterface>
#include <QWebEnginePage>
#include <QtQuick/private/qquickdeliveryagent_p_p.h>
#include <QtQuick/private/qquickitem_p.h>
#include <QtQuick/private/qquickwindow_p.h>
#include <QtQuick/private/qsgsoftwarepixmaptexture_p.h>
#include <QtGlobal>
#include <QtQuickWidgets/private/qquickwidget_p.h>
#include <cstring>

#include "platform/qt/frame_damage.h"

namespace tovra::qt {
namespace {

constexpr const char* kPainted = "tovra_paints_frames";

// The frame the widget's scene shows now: the image behind the engine's one
// image node (on its item, under the scene's root), sharing its bytes. Null
// before the first frame.
QImage frame_under(QQuickItem* item, int depth) {
  if (!item || depth > 3) return {};
  if (auto* node = dynamic_cast<QSGImageNode*>(QQuickItemPrivate::get(item)->paintNode)) {
    QSGTexture* texture = node->texture();
    if (texture && texture->inherits("QSGSoftwarePixmapTexture"))
      return static_cast<QSGSoftwarePixmapTexture*>(texture)->pixmap().toImage();
  }
  for (QQuickItem* child : item->childItems()) {
    QImage frame = frame_under(child, depth + 1);
    if (!frame.isNull()) return frame;
  }
  return {};
}

QImage current_frame(QQuickWidget* w) {
  return w->quickWindow() ? frame_under(w->quickWindow()->contentItem(), 0) : QImage();
}

class PagePainter final : public QObject {
 public:
  explicit PagePainter(QQuickWidget* w) : QObject(w), w_(w) {
    w->installEventFilter(this);
    follow_scene();
    w->update();
  }

  bool eventFilter(QObject* watched, QEvent* e) override {
    if (watched != w_ || e->type() != QEvent::Paint) return false;
    follow_scene();
    paint(static_cast<QPaintEvent*>(e)->region());
    return true;
  }

 private:
  // Runs inside the widget's frame, after the engine's node took the new
  // frame and before the widget would draw its scene.
  void after_sync() {
    auto* d = QQuickWidgetPrivate::get(w_);
    // Without an image of its own the widget skips drawing the scene, and
    // with its pending region emptied it asks for no repaint of its own.
    d->softwareImage = QImage();
    d->updateRegion = QRegion();
    QImage frame = current_frame(w_);
    if (frame.isNull()) return;
    const QRect changed = take_damage(frame);
    if (changed.isEmpty()) return;
    const qreal dpr = w_->devicePixelRatioF();
    w_->update(QRectF(QPointF(changed.topLeft()) / dpr, QSizeF(changed.size()) / dpr).toAlignedRect());
  }

  void paint(const QRegion& region) {
    QWebEngineView* view = qobject_cast<QWebEngineView*>(w_->parentWidget());
    const QColor background = view && view->page() ? view->page()->backgroundColor() : QColor(Qt::white);
    const bool opaque = background.alpha() == 255;
    if (w_->testAttribute(Qt::WA_OpaquePaintEvent) != opaque) w_->setAttribute(Qt::WA_OpaquePaintEvent, opaque);
    QPainter p(w_);
    QImage frame = current_frame(w_);
    QRegion rest = region;
    if (!frame.isNull()) {
      const qreal dpr = w_->devicePixelRatioF();
      const QRect covered = QRectF(QPointF(0, 0), QSizeF(frame.size()) / dpr).toAlignedRect();
      // An opaque page's frame is opaque: read as such it is copied, not
      // blended, into the window.
      const bool as_opaque = opaque && frame.format() == QImage::Format_ARGB32_Premultiplied;
      const QImage shown = as_opaque ? QImage(frame.constBits(), frame.width(), frame.height(), frame.bytesPerLine(),
                                              QImage::Format_RGB32)
                                     : frame;
      if (opaque && !as_opaque) p.setCompositionMode(QPainter::CompositionMode_Source);
      for (const QRect& r : region.intersected(covered))
        p.drawImage(r, shown, QRectF(QPointF(r.topLeft()) * dpr, QSizeF(r.size()) * dpr));
      rest -= covered;
    }
    // Before the first frame, or while a resize waits for its frame; a page
    // that is not opaque shows the window behind it there.
    if (opaque)
      for (const QRect& r : rest) p.fillRect(r, background);
  }

  // The widget makes a new scene when it moves to another window; until
  // this follows it, the widget draws that scene itself and asks for the
  // repaint that brings us back here.
  void follow_scene() {
    QQuickWindow* scene = w_->quickWindow();
    if (scene == scene_) return;
    disconnect(synced_);
    scene_ = scene;
    if (!scene) return;
    synced_ = connect(scene, &QQuickWindow::afterSynchronizing, this, [this] { after_sync(); }, Qt::DirectConnection);
    // The scene re-sends the last pointer position as a hover on every frame,
    // for items that move under a still pointer. Its one item fills the
    // widget and drops a hover that did not move: the engine follows the
    // pointer itself.
    if (QQuickDeliveryAgentPrivate* agent = QQuickWindowPrivate::get(scene)->deliveryAgentPrivate())
      agent->frameSynchronousHoverEnabled = false;
  }

  QQuickWidget* w_;
  QPointer<QQuickWindow> scene_;
  QMetaObject::Connection synced_;
};

// Gives every engine widget the view gets a PagePainter.
class ViewWatcher final : public QObject {
 public:
  explicit ViewWatcher(QWebEngineView* view) : QObject(view) {
    view->installEventFilter(this);
    for (QObject* c : view->children()) adopt(c);
  }

  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::ChildPolished) adopt(static_cast<QChildEvent*>(e)->child());
    return false;
  }

 private:
  static void adopt(QObject* child) {
    auto* w = qobject_cast<QQuickWidget*>(child);
    if (!w || !w->quickWindow() || w->property(kPainted).toBool()) return;
    QSGRendererInterface* ri = w->quickWindow()->rendererInterface();
    if (!ri || ri->graphicsApi() != QSGRendererInterface::Software) return;
    w->setProperty(kPainted, true);
    new PagePainter(w);
  }
};

}  // namespace

void paint_frames_directly(QWebEngineView* view) {
  // The widget's and the scene's insides are those of the Qt this was built
  // against; under any other the engine's own path stays.
  static const bool same_qt = std::strcmp(qVersion(), QT_VERSION_STR) == 0;
  if (view && same_qt) new ViewWatcher(view);
}

}  // namespace tovra::qt
