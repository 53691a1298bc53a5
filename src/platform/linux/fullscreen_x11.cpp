/*
 * Tells whether the window now in use fills the screen and belongs to some other program, by
 * reading window properties over one X connection. The first query opens the connection, and a
 * working one stays open until the probe is destroyed; the property names are looked up once and
 * kept too. A query goes from the root window to the active window, then to its state list, and
 * last to its process id. Builds without xcb answer false to every query.
 */
#include "platform/linux/fullscreen_x11.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#ifdef TOVRA_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace tovra::linux_platform {

#ifdef TOVRA_HAVE_XCB
// xcb rather than Xlib: its errors come back as values, so a window that
// vanishes between two requests cannot reach a process-wide error handler.
namespace {

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
  // The 1 means "only if it exists": an unknown name comes back as XCB_ATOM_NONE instead of being
  // created on the server.
  xcb_intern_atom_reply_t* r =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
  const xcb_atom_t a = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  std::free(r);
  return a;
}

// Up to `max` 32-bit items of a property.
std::vector<std::uint32_t> property(xcb_connection_t* c, xcb_window_t w, xcb_atom_t name, xcb_atom_t type,
                                    std::uint32_t max) {
  std::vector<std::uint32_t> out;
  xcb_get_property_reply_t* r = xcb_get_property_reply(c, xcb_get_property(c, 0, w, name, type, 0, max), nullptr);
  if (!r) return out;
  if (r->format == 32) {
    const auto* items = static_cast<const std::uint32_t*>(xcb_get_property_value(r));
    // The length is in bytes, so an 8-byte value gives two items.
    out.assign(items, items + xcb_get_property_value_length(r) / 4);
  }
  std::free(r);
  return out;
}

}  // namespace

FullscreenProbe::FullscreenProbe() = default;

FullscreenProbe::~FullscreenProbe() {
  if (display_) xcb_disconnect(static_cast<xcb_connection_t*>(display_));
}

bool FullscreenProbe::other_fullscreen(const std::vector<std::uint32_t>& tree) {
  if (!tried_) {
    // Set before the attempt, so a failed connection is not tried again on later queries.
    tried_ = true;
    if (std::getenv("DISPLAY")) {
      xcb_connection_t* c = xcb_connect(nullptr, &screen_);
      if (c && !xcb_connection_has_error(c)) display_ = c;
      else if (c) xcb_disconnect(c);
    }
  }
  auto* c = static_cast<xcb_connection_t*>(display_);
  if (!c || xcb_connection_has_error(c)) return false;
  if (!atoms_ready_) {
    atoms_ready_ = true;
    active_ = atom(c, "_NET_ACTIVE_WINDOW");
    state_ = atom(c, "_NET_WM_STATE");
    full_ = atom(c, "_NET_WM_STATE_FULLSCREEN");
    pid_ = atom(c, "_NET_WM_PID");
  }
  // Atoms nobody made mean no window manager ever set them.
  if (active_ == XCB_ATOM_NONE || state_ == XCB_ATOM_NONE || full_ == XCB_ATOM_NONE) return false;
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; i < screen_ && it.rem; ++i) xcb_screen_next(&it);
  if (!it.rem) return false;
  const auto active = property(c, it.data->root, active_, XCB_ATOM_WINDOW, 1);
  if (active.empty() || active[0] == 0) return false;
  const auto states = property(c, active[0], state_, XCB_ATOM_ATOM, 32);
  if (std::find(states.begin(), states.end(), full_) == states.end()) return false;
  if (pid_ != XCB_ATOM_NONE) {
    const auto pid = property(c, active[0], pid_, XCB_ATOM_CARDINAL, 1);
    // A window that gives no process id skips this test and counts as another program's.
    if (!pid.empty() && std::find(tree.begin(), tree.end(), pid[0]) != tree.end()) return false;
  }
  return true;
}

#else

FullscreenProbe::FullscreenProbe() = default;
FullscreenProbe::~FullscreenProbe() = default;
bool FullscreenProbe::other_fullscreen(const std::vector<std::uint32_t>&) { return false; }

#endif

}  // namespace tovra::linux_platform
