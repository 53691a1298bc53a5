#pragma once
#include <cstdint>
#include <vector>

namespace tovra::linux_platform {

// Asks the X server whether the active window (_NET_ACTIVE_WINDOW) is full
// screen (_NET_WM_STATE_FULLSCREEN) and belongs to another program
// (_NET_WM_PID outside `tree`). False without X11, a window manager that
// says so, or a connection. Thread: one thread only (it keeps its connection).
class FullscreenProbe {
 public:
  FullscreenProbe();
  ~FullscreenProbe();
  FullscreenProbe(const FullscreenProbe&) = delete;
  FullscreenProbe& operator=(const FullscreenProbe&) = delete;
  bool other_fullscreen(const std::vector<std::uint32_t>& tree);

 private:
  void* display_ = nullptr;  // the xcb connection
  int screen_ = 0;
  bool tried_ = false;
  bool atoms_ready_ = false;
  std::uint32_t active_ = 0, state_ = 0, full_ = 0, pid_ = 0;
};

}  // namespace tovra::linux_platform
