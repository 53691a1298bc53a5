#include "launch/rendering.h"

#include <gtest/gtest.h>

#include <map>

namespace tovra::launch {
namespace {

EnvLookup env_of(std::map<std::string, std::string> m) {
  return [m](const char* n) -> std::optional<std::string> {
    auto it = m.find(n);
    if (it == m.end()) return std::nullopt;
    return it->second;
  };
}

TEST(RenderingPath, HardwareOnlyWithARenderNodeAndDirectRendering) {
  const GraphicsFacts hardware_x{true, true}, xvfb{false, false}, xvfb_on_gpu_box{true, false},
      wayland_gpu{true, std::nullopt}, nothing{false, std::nullopt};
  const struct {
    std::map<std::string, std::string> env;
    GraphicsFacts facts;
    RenderingPath path;
  } cases[] = {
      {{}, hardware_x, RenderingPath::kGpu},
      {{}, wayland_gpu, RenderingPath::kGpu},
      {{}, xvfb, RenderingPath::kSoftware},
      {{}, xvfb_on_gpu_box, RenderingPath::kSoftware},
      {{}, nothing, RenderingPath::kSoftware},
      {{{"LIBGL_ALWAYS_SOFTWARE", "1"}}, hardware_x, RenderingPath::kSoftware},
      {{{"LIBGL_ALWAYS_SOFTWARE", "0"}}, hardware_x, RenderingPath::kGpu},
      {{{"TOVRA_RENDERING", "gpu"}}, xvfb, RenderingPath::kGpu},
      {{{"TOVRA_RENDERING", "software"}}, hardware_x, RenderingPath::kSoftware},
      {{{"TOVRA_RENDERING", "GPU please"}}, xvfb, RenderingPath::kSoftware},  // unknown: ignored
  };
  for (const auto& c : cases) {
    const RenderingChoice choice = choose_rendering_path(env_of(c.env), c.facts);
    EXPECT_EQ(choice.path, c.path) << choice.why;
    EXPECT_FALSE(choice.why.empty());
  }
}

TEST(RenderingPath, ArgumentsNeverIgnoreTheBlocklist) {
  EXPECT_EQ(rendering_arguments(RenderingPath::kSoftware).find("--disable-gpu"), 0u);
  for (auto path : {RenderingPath::kGpu, RenderingPath::kSoftware})
    EXPECT_EQ(rendering_arguments(path).find("ignore-gpu-blocklist"), std::string::npos);
}

}  // namespace
}  // namespace tovra::launch
