#pragma once
#include "launch/rendering.h"

namespace tovra::qt {

// What the machine offers for OpenGL, learnt without creating a context: a
// directory listing and, on X, one extension query (about a millisecond).
// Thread: the main thread, before the application object exists.
launch::GraphicsFacts probe_graphics();

}  // namespace tovra::qt
