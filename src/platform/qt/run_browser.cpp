// The browser on Qt WebEngine: builds the window, the profiles and the
// handler, then runs Qt's event loop until the handler asks to exit.
#include <unistd.h>

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QWebEngineProfile>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "app/app.h"
#include "app/launch/launch.h"
#include "app/startup.h"
#include "blocker/blocker.h"
#include "blocker/http_fetch.h"
#include "core/files.h"
#include "core/trace.h"
#include "core/vault.h"
#include "data/data_store.h"
#include "platform/linux/key_protector_linux.h"
#include "platform/qt/desktop.h"
#include "platform/qt/key_filter.h"
#include "platform/qt/loop_driver.h"
#include "platform/qt/main_window.h"
#include "platform/qt/profiles.h"
#include "platform/qt/scheme_handler.h"
#include "platform/qt/shell_context.h"
#include "settings/settings.h"
#include "ui/page_server.h"

#ifndef TOVRA_VERSION
#define TOVRA_VERSION "0.0.0"
#endif

namespace tovra {
namespace {

using qt::ShellContext;

// Background threads that sleep between their posts; stop() wakes and joins
// them so none outlives the loop.
class Sleepers {
 public:
  ~Sleepers() { stop(); }
  void start(std::function<void(Sleepers&)> body) {
    threads_.emplace_back([this, body = std::move(body)] { body(*this); });
  }
  // False once stopping.
  bool sleep_ms(std::int64_t ms) {
    std::unique_lock<std::mutex> lock(mu_);
    return !cv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stop_; });
  }
  void stop() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      stop_ = true;
    }
    cv_.notify_all();
    for (auto& t : threads_)
      if (t.joinable()) t.join();
    threads_.clear();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool stop_ = false;  // GUARDED_BY(mu_)
  std::vector<std::thread> threads_;
};

ColorScheme process_scheme(const std::string& theme, bool system_dark) {
  if (theme == "dark") return ColorScheme::kDark;
  if (theme == "light") return ColorScheme::kLight;
  return system_dark ? ColorScheme::kDark : ColorScheme::kLight;
}

// Chromium reads its switches from this variable when the engine starts; what
// the caller already put there (test and debugging switches) is kept.
void set_engine_arguments(const std::string& args, ColorScheme scheme) {
  std::string all = args;
  // Blink's numbering: 0 is dark, 1 is light.
  all += scheme == ColorScheme::kDark ? " --blink-settings=preferredColorScheme=0"
                                      : " --blink-settings=preferredColorScheme=1";
  if (const char* extra = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS"); extra && *extra) {
    all += ' ';
    all += extra;
  }
  ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", all.c_str(), 1);
}

QString load_qwebchannel_js() {
  QFile f(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
  if (!f.open(QIODevice::ReadOnly)) return QString();
  return QString::fromUtf8(f.readAll());
}

std::uint64_t ram_total_mb() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long size = ::sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || size <= 0) return 0;
  return (static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(size)) >> 20;
}

// Requests, navigations, failures and permissions of content tabs go
// through the content blocker.
void wire_blocker(qt::ShellHooks& h, blocker::Blocker& b) {
  h.request = [&b](const qt::RequestFacts& f) {
    const blocker::RequestVerdict v = b.on_request(f.url, f.source, f.context);
    return qt::RequestVerdict{v.block, v.add_gpc};
  };
  h.navigation = [&b](Webview&, std::uint64_t tab, const std::string& url) {
    const blocker::NavigationDecision d = b.on_navigation_starting(tab, url);
    return qt::NavigationVerdict{d.proceed, d.redirect};
  };
  h.navigation_failed = [&b](std::uint64_t, int status, const std::string& url) {
    return b.on_navigation_failed(status, url);
  };
  h.permission = [&b](const std::string& origin, int kind) {
    switch (b.on_permission(origin, kind)) {
      case blocker::PermissionDecision::kAllow: return qt::PermissionAnswer::kAllow;
      case blocker::PermissionDecision::kDeny: return qt::PermissionAnswer::kDeny;
      default: return qt::PermissionAnswer::kUndecided;
    }
  };
  h.webview_closed = [&b](std::uint64_t tab) { b.on_webview_closed(tab); };
}

}  // namespace

int run_browser(StartupContext& sc) {
  SettingsStore& settings = *sc.settings;
  const Settings initial = settings.get();
  const ColorScheme engine_scheme = process_scheme(initial.theme, sc.system_dark);
  const bool dark = engine_scheme == ColorScheme::kDark;

  set_engine_arguments(sc.browser_args, engine_scheme);
  qt::register_tovra_scheme();

  std::vector<std::string> arg_store = sc.args.empty() ? std::vector<std::string>{"tovra"} : sc.args;
  std::vector<char*> argv;
  for (auto& a : arg_store) argv.push_back(a.data());
  argv.push_back(nullptr);
  int argc = static_cast<int>(arg_store.size());
  QApplication qapp(argc, argv.data());
  QApplication::setApplicationName(QStringLiteral("Tovra"));

  // Local data.
  linux_platform::LinuxKeyProtector protector(linux_platform::LinuxKeyProtector::default_config_dir());
  Vault vault(sc.data_dir, protector);
  SystemClock clock;
  qt::QtEventProxy proxy;
  DataStore data(sc.data_dir, vault, clock, &proxy);
  TabCounters tab_counters;
  ResourceFigures usage;
  PageServerInputs server{settings, data, tab_counters, usage};
  server.version = TOVRA_VERSION;
  server.data_dir = sc.data_dir;
  server.ram_total_mb = ram_total_mb;

  // Window and engine.
  qt::MainWindow window(dark ? 0x1B1B1D : 0xE9E8E6);
  qt::QtWindow qt_window(window);
  ShellContext shell;
  shell.host = &window;
  shell.proxy = &proxy;
  shell.process_scheme = engine_scheme;
  shell.system_dark = sc.system_dark;
  shell.qwebchannel_js = load_qwebchannel_js();
  blocker::Blocker blocker(settings, sc.data_dir);
  wire_blocker(shell.hooks, blocker);
  shell.hooks.download_started = [&data](const std::string& url, const std::string& path) {
    data.add_download(url, path);
  };
  shell.hooks.download_finished = [&data](const std::string& url, const std::string& path, bool ok) {
    data.finish_download(url, path, ok);
  };

  auto* scheme = new qt::SchemeHandler(
      [&server](const std::string& url) {
        PageResponse r = serve(PageRequest{url}, server);
        return qt::SchemeReply{r.content_type, std::move(r.body)};
      },
      &qapp);
  shell.profile = qt::make_profile(&qapp, files::join(sc.data_dir, "profile"), scheme,
                                   initial.block_3p_cookies, shell);
  shell.private_profile = qt::make_profile(&qapp, std::string(), scheme, initial.block_3p_cookies, shell);

  qt::QtWebviewFactory factory(shell);
  qt::QtDesktop desktop(&window);

  AppHooks hooks;
  hooks.engine_reload = [&blocker] { blocker.on_engine_reload(); };
  hooks.content_created = [&blocker](Webview& view, const Tab& tab) {
    blocker.on_content_webview(tab.id, view, tab.url);
  };
  hooks.load_finished = [&blocker](Webview& view, const std::string& url) { blocker.on_load_finished(view, url); };
  hooks.allow_http_host = [&blocker](const std::string& host) { blocker.allow_http(host); };
  hooks.read_open_queue = [dir = sc.data_dir] { return launch::read_open_queue(dir); };
  // This engine cannot load browser extensions: the list is kept, nothing loads.
  hooks.load_extension = [](const std::string&) { return false; };
  hooks.start_wipe = [exe = sc.exe_path, dir = sc.data_dir] {
    QProcess::startDetached(QString::fromStdString(exe),
                            {QStringLiteral("--wipe"), QString::fromStdString(dir),
                             QString::number(static_cast<qulonglong>(::getpid()))});
  };

  AppDeps deps{settings,      data,          vault,          clock,
               qt_window,     factory,       desktop,        proxy,
               tab_counters,  hooks,         sc.data_dir,    sc.start_url,
               sc.plan.start_urls, sc.system_dark, sc.exe_path, sc.plan.test_js_allowed};

  int code = 0;
  {
    App app(std::move(deps));
    qt::LoopDriver driver(app, clock, proxy);
    window.on_resized = [&driver] { driver.resized(); };
    window.on_close_requested = [&driver] { driver.close_requested(); };
    qapp.installEventFilter(new qt::EdgeResizer(window));
    qapp.installEventFilter(new qt::KeyFilter(proxy, &window));
    if (sc.instance) {
      sc.instance->set_raise_handler([&driver, &qt_window] {
        QMetaObject::invokeMethod(&driver, [&qt_window] { qt_window.raise(); }, Qt::QueuedConnection);
      });
    }

    window.show();
    app.start();
    trace("window + ui ready");
    blocker.load_engine();
    trace("engine loaded");

    // The list refresh may wait on the network for minutes; it owns what it
    // uses, so the browser can end without waiting for it.
    std::thread([proxy, dir = sc.data_dir, on = initial.block_ads, handoff = blocker.engine_handoff()]() mutable {
      static const SystemClock refresh_clock;
      blocker::CurlFetcher fetcher;
      blocker::refresh_lists(on, dir, fetcher, refresh_clock, proxy, *handoff);
    }).detach();

    Sleepers threads;
    // Until the resource monitor runs here, a plain tick keeps the open queue
    // (addresses from second instances) flowing every 2 s.
    threads.start([proxy](Sleepers& s) mutable {
      while (s.sleep_ms(2000)) proxy.post(AppEvent::monitor_tick(0));
    });
    for (const auto& steps : sc.plan.threads) {
      threads.start([proxy, steps](Sleepers& s) mutable {
        for (const ScriptedStep& step : steps) {
          if (!s.sleep_ms(step.delay_ms)) return;
          if (step.event) proxy.post(*step.event);
        }
      });
    }

    driver.started();
    code = qapp.exec();
    driver.close_gate();
    if (sc.instance) sc.instance->set_raise_handler(nullptr);
    threads.stop();
    app.on_loop_destroyed();
    code = app.exit_code();
  }
  // The webviews are gone from the handler; their engine pages must be
  // deleted before the profiles they belong to.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  delete shell.private_profile;
  delete shell.profile;
  return code;
}

}  // namespace tovra
