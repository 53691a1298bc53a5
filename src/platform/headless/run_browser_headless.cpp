// The browser without a window toolkit: the real program over webviews that
// only remember their address and report their loads, driven by the Qt-free
// event loop. Builds without Qt WebEngine run it; so can tests and benchmarks.
// Without a scripted run it starts, restores the session and exits.
#include <cstdio>

#include "api/startup.h"
#include "browser/browser.h"
#include "browser/unavailable_extensions.h"
#include "core/trace.h"
#include "governor/monitor.h"
#include "app/app.h"
#include "app/event_loop.h"
#include "platform/headless/headless_views.h"
#include "platform/linux/key_protector_linux.h"

namespace tovra {

int run_browser(StartupContext& ctx) {
  trace("headless: no window toolkit in this build");
  linux_platform::LinuxKeyProtector protector(linux_platform::LinuxKeyProtector::default_config_dir());
  SystemClock clock;
  EventQueue queue;
  headless::HeadlessWindow window;
  headless::HeadlessWebviews webviews(queue);
  headless::HeadlessDesktop desktop;
  ResourceGovernor governor(*ctx.processes, *ctx.job, *ctx.settings, *ctx.updater, window, clock,
                            MonitorOverrides{ctx.plan.test_load, ctx.plan.test_game});
  UnavailableExtensions extensions;
  headless::HeadlessDownloads downloads;
  headless::HeadlessSiteData site_data;

  Browser browser(ctx, BrowserPlatform{window, webviews, desktop, queue, queue.proxy(), protector, clock,
                                       ShellServices{governor.tabs(), governor.monitor(), *ctx.updater,
                                                     *ctx.system, *ctx.importer, extensions, downloads, site_data}});
  webviews.set_policy(browser.policy());
  browser.start();
  if (ctx.plan.threads.empty()) browser.app().on_close_requested();  // nothing scripted: start-up only
  governor.start(queue);
  run_event_loop(browser.app(), queue, clock);
  governor.stop();
  const int code = browser.finish();
  std::printf("Tovra ran without a window (this build has no Qt WebEngine). Data: %s\n",
              ctx.data_dir.c_str());
  return code;
}

}  // namespace tovra
