#include "browser/browser.h"

#include <unistd.h>

#include <thread>

#include "app/app.h"
#include "app/password_desk.h"
#include "blocker/blocker.h"
#include "browser/page_policy.h"
#include "browser/threads.h"
#include "core/trace.h"
#include "core/vault.h"
#include "data/data_store.h"
#include "net/fetch.h"
#include "settings/settings.h"

namespace tovra {
namespace {

// The blocker as the handler reaches it.
class BlockerFilter final : public ContentFilter {
 public:
  BlockerFilter(blocker::Blocker& b, LoopCounters& counters) : b_(b), counters_(counters) {}
  void on_content_webview(std::uint64_t tab_id, Webview& view, std::string_view address) override {
    b_.on_content_webview(tab_id, view, address);
  }
  void on_load_finished(Webview& view, std::string_view url) override { b_.on_load_finished(view, url); }
  void allow_http(std::string_view host) override { b_.allow_http(host); }
  void reload_engine() override {
    b_.on_engine_reload();
    publish();
  }
  // The pages tell the user when nothing can be blocked yet.
  void publish() { counters_.filters_loaded.store(b_.engine().get() != nullptr, std::memory_order_relaxed); }

 private:
  blocker::Blocker& b_;
  LoopCounters& counters_;
};

std::uint64_t ram_total_mb() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long size = ::sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || size <= 0) return 0;
  return (static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(size)) >> 20;
}

ServiceAvailability availability(const BrowserPlatform& p) {
  const ShellServices& s = p.services;
  const SystemFeatures f = s.system.features();
  return {s.governor.available(), s.monitor.available(), s.updater.available(), f.install,
          f.default_browser,      f.wipe,                s.importer.available(),
          s.extensions.available()};
}

}  // namespace

struct Browser::Parts {
  Parts(const StartupContext& ctx, BrowserPlatform& p)
      : vault(ctx.data_dir, p.keys),
        data(ctx.data_dir, vault, p.clock, &p.proxy),
        server{*ctx.settings,          data,          counters, p.services.monitor.figures(),
               p.services.updater,     p.services.system, p.services.importer, availability(p),
               TOVRA_VERSION,          ctx.data_dir,  builtin_documents(), ram_total_mb()},
        blocker(*ctx.settings, ctx.data_dir),
        filter(blocker, counters),
        policy(blocker),
        passwords(data.passwords(), p.proxy),
        app(AppDeps{*ctx.settings,
                    data,
                    vault,
                    p.clock,
                    p.window,
                    p.webviews,
                    p.desktop,
                    p.proxy,
                    counters,
                    AppServices{p.services, filter},
                    ctx.data_dir,
                    ctx.start_url,
                    ctx.plan.start_urls,
                    ctx.system_dark,
                    ctx.exe_path,
                    ctx.plan.test_js_allowed,
                    [this](std::function<void()> job) {
                      threads.start([job = std::move(job)](SleepingThreads&) { job(); });
                    }}) {}

  Vault vault;
  DataStore data;
  LoopCounters counters;
  PageServerInputs server;
  blocker::Blocker blocker;
  BlockerFilter filter;
  // Before the handler, so the tabs it closes as it ends can still tell it.
  BlockerPagePolicy policy;
  StorePasswordDesk passwords;
  App app;
  SleepingThreads threads;
};

Browser::Browser(const StartupContext& ctx, BrowserPlatform platform)
    : ctx_(ctx), platform_(platform), parts_(std::make_unique<Parts>(ctx_, platform_)) {}

Browser::~Browser() = default;

App& Browser::app() { return parts_->app; }
PagePolicy& Browser::policy() { return parts_->policy; }
DataStore& Browser::data() { return parts_->data; }
PasswordDesk& Browser::passwords() { return parts_->passwords; }

PageResponse Browser::serve(const std::string& url) const { return tovra::serve(PageRequest{url}, parts_->server); }

void Browser::start() {
  parts_->app.start();
  trace("window + ui ready");
  parts_->blocker.load_engine();
  parts_->filter.publish();
  trace("engine loaded");

  EventProxy& proxy = platform_.proxy;
  // The list refresh may wait on the network for minutes; it owns what it
  // uses, so the browser can end without waiting for it.
  blocker::ListBases bases;
  if (const auto& base = ctx_.plan.list_base) bases = {*base, *base, *base};
  std::thread([lasting = platform_.lasting_proxy, handoff = parts_->blocker.engine_handoff(),
               dir = ctx_.data_dir, on = ctx_.settings->get().block_ads, bases] {
    static const SystemClock refresh_clock;
    net::CurlFetcher fetcher;
    blocker::refresh_lists(on, dir, fetcher, refresh_clock, *lasting, *handoff, bases);
  }).detach();

  // Addresses handed over by second instances arrive on the monitor's tick;
  // until a monitor measures anything, a plain tick every 2 s carries them.
  if (!platform_.services.monitor.available()) {
    parts_->threads.start([&proxy](SleepingThreads& t) {
      while (t.sleep_ms(2000)) proxy.post(AppEvent::monitor_tick(0));
    });
  }
  for (const auto& steps : ctx_.plan.threads) {
    parts_->threads.start([&proxy, steps](SleepingThreads& t) {
      for (const ScriptedStep& step : steps) {
        if (!t.sleep_ms(step.delay_ms)) return;
        if (step.event) proxy.post(*step.event);
      }
    });
  }
}

int Browser::finish() {
  parts_->threads.stop();
  parts_->app.on_loop_destroyed();
  return parts_->app.exit_code();
}

}  // namespace tovra
