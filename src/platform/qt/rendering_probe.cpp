#include "platform/qt/rendering_probe.h"

#include <X11/Xlib.h>
#include <dirent.h>

#include <cstdlib>
#include <cstring>

namespace tovra::qt {
namespace {

bool has_render_node() {
  DIR* d = ::opendir("/dev/dri");
  if (!d) return false;
  bool found = false;
  while (dirent* e = ::readdir(d)) {
    if (std::strncmp(e->d_name, "renderD", 7) == 0) {
      found = true;
      break;
    }
  }
  ::closedir(d);
  return found;
}

// Direct rendering needs the server's DRI3 (or the older DRI2) extension;
// Xvfb and most remote X servers offer neither.
std::optional<bool> x_server_dri() {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return std::nullopt;
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (wayland && *wayland) return std::nullopt;  // Qt takes Wayland first there
  Display* d = XOpenDisplay(nullptr);
  if (!d) return std::nullopt;
  int op = 0, ev = 0, err = 0;
  const bool dri = XQueryExtension(d, "DRI3", &op, &ev, &err) || XQueryExtension(d, "DRI2", &op, &ev, &err);
  XCloseDisplay(d);
  return dri;
}

}  // namespace

launch::GraphicsFacts probe_graphics() {
  launch::GraphicsFacts facts;
  facts.render_node = has_render_node();
  // Without a render node the answer is known; spare the X round trip.
  if (facts.render_node) facts.x_server_dri = x_server_dri();
  return facts;
}

}  // namespace tovra::qt
