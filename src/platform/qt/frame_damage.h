#pragma once
#include <QImage>
#include <QRect>

namespace tovra::qt {

// The part of an image that painters changed since the last call, in the
// image's pixels. The first call for an image answers all of it and, from
// then on, has the image's own paint engine note every rectangle painted on
// it; so does any call after the image was copied away from its bytes (a
// painter on an image shared with another copy paints a fresh copy). So
// nothing painted is ever left out, at worst the whole image is answered.
// Thread: the one that paints the image.
QRect take_damage(QImage& image);

}  // namespace tovra::qt
