/*
 * Picks GPU or software rendering through a chain of tests in which the first match wins, then
 * turns the path into engine arguments, toolkit variables and a short name. The functions share no
 * state; the later ones depend only on the path they are given.
 */
#include "launch/rendering.h"

namespace tovra::launch {

RenderingChoice choose_rendering_path(const EnvLookup& env, const GraphicsFacts& facts) {
  if (auto forced = env("TOVRA_RENDERING")) {
    if (*forced == "gpu") return {RenderingPath::kGpu, "TOVRA_RENDERING=gpu"};
    if (*forced == "software") return {RenderingPath::kSoftware, "TOVRA_RENDERING=software"};
  }
  // An empty value or exactly "0" does not ask for software, so the facts below decide.
  if (auto sw = env("LIBGL_ALWAYS_SOFTWARE"); sw && !sw->empty() && *sw != "0")
    return {RenderingPath::kSoftware, "LIBGL_ALWAYS_SOFTWARE is set"};
  if (!facts.render_node) return {RenderingPath::kSoftware, "no GPU render node"};
  // Only a known false rules the GPU out; an empty optional falls through to the GPU result.
  if (facts.x_server_dri && !*facts.x_server_dri)
    return {RenderingPath::kSoftware, "the X server renders without DRI"};
  return {RenderingPath::kGpu, "GPU render node"};
}

std::string rendering_arguments(RenderingPath path) {
  if (path == RenderingPath::kGpu) return "--enable-gpu-rasterization";
  return "--disable-gpu --disable-gpu-rasterization";
}

std::vector<std::pair<std::string, std::string>> rendering_environment(RenderingPath path) {
  if (path == RenderingPath::kGpu) return {};
  return {{"QT_QUICK_BACKEND", "software"}, {"QT_XCB_GL_INTEGRATION", "none"}};
}

const char* rendering_path_name(RenderingPath path) {
  return path == RenderingPath::kGpu ? "gpu" : "software";
}

}  // namespace tovra::launch
