#pragma once
#include <QWebEngineView>

namespace tovra::qt {

// On the software path the engine hands each frame to a QQuickWidget, which
// draws the whole frame into an image of its own and then that image into
// the window, on every frame, however little of the page changed. From here
// on the view's frames go into the window once, and only the part the
// engine redrew is repainted and sent to the X server. Follows the engine as
// it replaces the widget (a new renderer, a crash); on the GPU path it does
// nothing. Thread: the main thread.
void paint_frames_directly(QWebEngineView* view);

}  // namespace tovra::qt
