// Which part of a frame painters changed: what a view repaints and sends to
// the screen, so a part left out would stay stale there.
#include "platform/qt/frame_damage.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <functional>

namespace tovra::qt {
namespace {

QImage frame() {
  QImage image(200, 100, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  return image;
}

QImage patch(const QColor& colour) {
  QImage image(200, 100, QImage::Format_ARGB32_Premultiplied);
  image.fill(colour);
  return image;
}

struct Case {
  const char* what;
  std::function<void(QPainter&)> paint;
  QRect changed;
};

TEST(FrameDamage, AnswersWhatEachPainterChangedAndPaintsTheFrameItself) {
  const QImage red = patch(Qt::red);
  const Case cases[] = {
      {"copy of a part, as the engine does",
       [&](QPainter& p) {
         p.setCompositionMode(QPainter::CompositionMode_Source);
         p.drawImage(QRect(10, 20, 30, 40), red, QRect(10, 20, 30, 40));
       },
       QRect(10, 20, 30, 40)},
      {"image at a point", [&](QPainter& p) { p.drawImage(QPoint(150, 60), red.copy(0, 0, 20, 10)); },
       QRect(150, 60, 20, 10)},
      {"fill, moved by the painter",
       [](QPainter& p) {
         p.translate(5, 7);
         p.fillRect(QRect(0, 0, 10, 10), Qt::red);
       },
       QRect(5, 7, 10, 10)},
      {"two parts, as one rectangle around both",
       [](QPainter& p) {
         p.fillRect(QRect(0, 0, 10, 10), Qt::red);
         p.fillRect(QRect(100, 50, 10, 10), Qt::red);
       },
       QRect(0, 0, 110, 60)},
  };
  for (const Case& c : cases) {
    QImage image = frame();
    EXPECT_EQ(take_damage(image), image.rect()) << c.what << ": unknown before it is watched";
    {
      QPainter p(&image);
      c.paint(p);
    }
    EXPECT_EQ(take_damage(image), c.changed) << c.what;
    EXPECT_EQ(image.pixelColor(c.changed.topLeft()), QColor(Qt::red)) << c.what << ": painted into the frame";
    EXPECT_EQ(image.pixelColor(c.changed.right() + 1, c.changed.top()), QColor(Qt::white)) << c.what;
    EXPECT_TRUE(take_damage(image).isEmpty()) << c.what << ": answered once";
  }
}

TEST(FrameDamage, AFrameCopiedAwayFromItsBytesIsAnsweredWhole) {
  QImage image = frame();
  take_damage(image);
  const QImage other = image;  // the painter must now paint a copy of its own
  {
    QPainter p(&image);
    p.fillRect(QRect(0, 0, 10, 10), Qt::red);
  }
  EXPECT_EQ(take_damage(image), image.rect());
  EXPECT_EQ(other.pixelColor(0, 0), QColor(Qt::white));
  {
    QPainter p(&image);
    p.fillRect(QRect(20, 0, 10, 10), Qt::red);
  }
  EXPECT_EQ(take_damage(image), QRect(20, 0, 10, 10)) << "watched again from then on";
}

}  // namespace
}  // namespace tovra::qt
