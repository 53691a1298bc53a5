// The browser without a window, for builds that have no GUI toolkit: it runs
// the start-up path and returns.
#include <cstdio>

#include "api/startup.h"
#include "core/trace.h"

namespace tovra {

int run_browser(StartupContext& ctx) {
  trace("headless: no window toolkit in this build");
  std::printf("Tovra started without a window (this build has no Qt WebEngine). Data: %s\n",
              ctx.data_dir.c_str());
  return 0;
}

}  // namespace tovra
