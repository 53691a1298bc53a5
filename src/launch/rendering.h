#pragma once
// Which rendering path the engine and the window take: the GPU path only
// where OpenGL runs on real graphics hardware. On software OpenGL (llvmpipe,
// virtual machines, remote desktops, Xvfb) the GPU path makes the engine
// rasterise and composite through an emulated GPU, which costs a core and
// draws fewer frames than the software paths.
#include <string>
#include <utility>
#include <vector>

#include "api/scripted_run.h"

namespace tovra::launch {

enum class RenderingPath { kGpu, kSoftware };

// What the probe could learn without creating a GL context (each is cheap).
struct GraphicsFacts {
  bool render_node = false;  // a DRI render node (/dev/dri/renderD*) exists
  // The X server offers direct rendering (DRI3 or DRI2); nothing when there
  // is no X display to ask (Wayland, or no display at all).
  std::optional<bool> x_server_dri;
};

struct RenderingChoice {
  RenderingPath path = RenderingPath::kSoftware;
  std::string why;  // for the trace
};

// TOVRA_RENDERING=gpu or =software forces a path (other values are ignored);
// LIBGL_ALWAYS_SOFTWARE asks for software GL; otherwise the GPU path needs a
// render node and, on X, a server that renders directly (Xvfb does not).
RenderingChoice choose_rendering_path(const EnvLookup& env, const GraphicsFacts& facts);

// The engine's arguments for the path. The GPU path keeps the blocklist in
// force, so a driver the engine knows to be broken still falls back.
std::string rendering_arguments(RenderingPath path);

// Environment the window toolkit reads at start for the path, as name and
// value; a variable the user already set is theirs to keep. The software
// path draws the window with the Qt Quick software backend and creates no
// OpenGL context at all, so the main process never loads the software GL
// driver (Mesa with LLVM, about 17 MiB) that nothing would use.
std::vector<std::pair<std::string, std::string>> rendering_environment(RenderingPath path);

const char* rendering_path_name(RenderingPath path);

}  // namespace tovra::launch
