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
#include <QtGui/private/qimage_p.h>
#include <QtGui/private/qpaintengine_raster_p.h>
#include <QtGui/private/qpainter_p.h>
#include <QtQuick/private/qquickdeliveryagent_p_p.h>
#include <QtQuick/private/qquickitem_p.h>
#include <QtQuick/private/qquickwindow_p.h>
#include <QtQuick/private/qsgsoftwarepixmaptexture_p.h>
#include <QtQuickWidgets/private/qquickwidget_p.h>

namespace tovra::qt {
namespace {

constexpr const char* kPainted = "tovra_paints_frames";

// The engine copies only the part of the page it redrew into the image it
// shows, through a painter on that image. The image's own paint engine is
// this one, which notes where each copy went: that part is all that needs
// to reach the screen.
struct WrappedPixels {
  QImage pixels;  // the frame's own bytes, not a copy of them
};

class DamageEngine final : private WrappedPixels, public QRasterPaintEngine {
 public:
  explicit DamageEngine(QImage pixels) : WrappedPixels{std::move(pixels)}, QRasterPaintEngine(&this->pixels) {}

  void drawImage(const QRectF& r, const QImage& img, const QRectF& sr, Qt::ImageConversionFlags flags) override {
    note(r);
    QRasterPaintEngine::drawImage(r, img, sr, flags);
  }
  void drawImage(const QPointF& p, const QImage& img) override {
    note(QRectF(p, img.deviceIndependentSize()));
    QRasterPaintEngine::drawImage(p, img);
  }
  // Anything else painted on the frame may have touched all of it.
  void fillRect(const QRectF& r, const QBrush& b) override {
    note(r);
    QRasterPaintEngine::fillRect(r, b);
  }
  void fillRect(const QRectF& r, const QColor& c) override {
    note(r);
    QRasterPaintEngine::fillRect(r, c);
  }
  void drawPixmap(const QRectF& r, const QPixmap& pm, const QRectF& sr) override {
    note(r);
    QRasterPaintEngine::drawPixmap(r, pm, sr);
  }
  void drawPixmap(const QPointF& p, const QPixmap& pm) override {
    note(QRectF(p, pm.deviceIndependentSize()));
    QRasterPaintEngine::drawPixmap(p, pm);
  }

  // The part painted since the last call, in the frame's pixels.
  QRect take() { return std::exchange(damage_, QRect()); }

 private:
  void note(const QRectF& r) { damage_ |= state()->matrix.mapRect(r).toAlignedRect(); }

  QRect damage_;
};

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

// Makes the image's paint engine a DamageEngine; true when it already was
// one, so its notes cover everything painted on the image since it was made.
bool watch_damage(QImage& frame) {
  QImageData* d = frame.data_ptr();
  if (!d) return false;
  if (d->paintEngine && dynamic_cast<DamageEngine*>(d->paintEngine)) return true;
  if (d->paintEngine && d->paintEngine->isActive()) return false;
  delete d->paintEngine;
  // A second image on the same bytes: the engine draws into them without
  // holding a reference that would make the next painter copy the frame.
  QImage wrapped(d->data, d->width, d->height, d->bytes_per_line, d->format);
  d->paintEngine = new DamageEngine(std::move(wrapped));
  return false;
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
    const bool watched = watch_damage(frame);
    const QRect changed = watched ? damage_of(frame) : frame.rect();
    if (changed.isEmpty()) return;
    const qreal dpr = w_->devicePixelRatioF();
    w_->update(QRectF(QPointF(changed.topLeft()) / dpr, QSizeF(changed.size()) / dpr).toAlignedRect());
  }

  static QRect damage_of(const QImage& frame) {
    return static_cast<DamageEngine*>(const_cast<QImage&>(frame).data_ptr()->paintEngine)->take();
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
      const QImage shown = opaque ? QImage(frame.constBits(), frame.width(), frame.height(), frame.bytesPerLine(),
                                           QImage::Format_RGB32)
                                  : frame;
      if (!opaque) p.setCompositionMode(QPainter::CompositionMode_SourceOver);
      for (const QRect& r : region.intersected(covered))
        p.drawImage(r, shown, QRectF(QPointF(r.topLeft()) * dpr, QSizeF(r.size()) * dpr));
      rest -= covered;
    }
    // Before the first frame, or while a resize waits for its frame.
    for (const QRect& r : rest) p.fillRect(r, background.alpha() ? background : QColor(Qt::white));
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
  if (view) new ViewWatcher(view);
}

}  // namespace tovra::qt
