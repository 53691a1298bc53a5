#include "platform/qt/frame_damage.h"

#include <QtGui/private/qimage_p.h>
#include <QtGui/private/qpaintengine_raster_p.h>
#include <QtGui/private/qpainter_p.h>

#include <utility>

namespace tovra::qt {
namespace {

// The engine copies only the part of the page it redrew into the image it
// shows, through a painter on that image. Made that image's own paint
// engine, this one notes where each copy went: that part is all that needs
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

// Makes the image's paint engine a DamageEngine; true when it already was
// one, so its notes cover everything painted on the image since then.
bool watch(QImage& image) {
  QImageData* d = image.data_ptr();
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

}  // namespace

QRect take_damage(QImage& image) {
  if (image.isNull()) return {};
  if (!watch(image)) return image.rect();
  return static_cast<DamageEngine*>(image.data_ptr()->paintEngine)->take();
}

}  // namespace tovra::qt
