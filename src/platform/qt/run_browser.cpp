// The browser on Qt WebEngine: builds the window, the profiles and the
// handler, then runs Qt's event loop until the handler asks to exit.
#include <unistd.h>

#include <QApplication>
#include <QLocale>
#include <QWebEngineProfile>

#include "api/startup.h"
#include "browser/browser.h"
#include "browser/unavailable_extensions.h"
#include "core/files.h"
#include "core/trace.h"
#include "governor/monitor.h"
#include "launch/scripted_plan.h"
#include "platform/linux/key_protector_linux.h"
#include "platform/qt/desktop.h"
#include "platform/qt/downloads.h"
#include "platform/qt/site_data.h"
#include "platform/qt/engine_start.h"
#include "platform/qt/exit_signals.h"
#include "platform/qt/fullscreen_escape.h"
#include "platform/qt/key_filter.h"
#include "platform/qt/loop_driver.h"
#include "platform/qt/main_window.h"
#include "platform/qt/page_focus.h"
#include "platform/qt/profiles.h"
#include "platform/qt/rendering_probe.h"
#include "platform/qt/scheme_handler.h"
#include "platform/qt/shell_context.h"
#include "platform/qt/content_channel.h"
#include "platform/qt/password_channel.h"
#include "platform/qt/stand_ins.h"
#include "settings/settings.h"

namespace tovra {

int run_browser(StartupContext& sc) {
  SettingsStore& settings = *sc.settings;
  const Settings initial = settings.get();
  // The engine starts with a definite scheme: "auto" is settled here, once.
  const bool dark = shows_dark(color_scheme_for_theme(initial.theme), sc.system_dark);
  const ColorScheme engine_scheme = dark ? ColorScheme::kDark : ColorScheme::kLight;

  // Decided before the application object exists: both the window's scene
  // graph and the engine read their path from the environment at start.
  const launch::RenderingChoice rendering = launch::choose_rendering_path(process_env(), qt::probe_graphics());
  trace(std::string("rendering: ") + launch::rendering_path_name(rendering.path) + " (" + rendering.why + ")");
  for (const auto& [name, value] : launch::rendering_environment(rendering.path))
    ::setenv(name.c_str(), value.c_str(), 0);
  qt::set_engine_arguments(sc.browser_args + " " + launch::rendering_arguments(rendering.path), engine_scheme);
  qt::register_tovra_scheme();
  qt::register_stand_in_scheme();
  qt::register_content_scheme();
  qt::register_password_scheme();

  std::vector<std::string> arg_store = sc.args.empty() ? std::vector<std::string>{"tovra"} : sc.args;
  std::vector<char*> argv;
  for (auto& a : arg_store) argv.push_back(a.data());
  argv.push_back(nullptr);
  int argc = static_cast<int>(arg_store.size());
  QApplication qapp(argc, argv.data());
  QApplication::setApplicationName(QStringLiteral("Tovra"));

  // The platform: window, webviews, loop, and the services of this build.
  linux_platform::LinuxKeyProtector protector(linux_platform::LinuxKeyProtector::default_config_dir());
  SystemClock clock;
  qt::QtEventProxy proxy;
  qt::MainWindow window(dark ? 0x1B1B1D : 0xE9E8E6);
  qt::QtWindow qt_window(window);
  qt::ShellContext shell;
  shell.host = &window;
  shell.proxy = &proxy;
  shell.process_scheme = engine_scheme;
  shell.system_dark = sc.system_dark;
  shell.qwebchannel_js = qt::load_qwebchannel_js();
  // The pages' own rule: the setting, else the system's language.
  shell.norwegian = [&settings] {
    const std::string lang = settings.get().lang;
    if (lang == "nb" || lang == "en") return lang == "nb";
    const QString system = QLocale::system().name();
    return system.startsWith(QLatin1String("nb")) || system.startsWith(QLatin1String("no")) ||
           system.startsWith(QLatin1String("nn"));
  };
  qt::QtWebviewFactory factory(shell);
  qt::QtDesktop desktop(&window);
  ResourceGovernor governor(*sc.processes, *sc.job, settings, *sc.updater, qt_window, clock,
                            MonitorOverrides{sc.plan.test_load, sc.plan.test_game});
  UnavailableExtensions extensions;  // this engine cannot load browser extensions
  qt::Downloads downloads(shell);
  shell.downloads = &downloads;
  qt::SiteData site_data(shell, clock);

  int code = 0;
  {
    Browser browser(sc, BrowserPlatform{qt_window, factory, desktop, proxy,
                                        std::make_shared<qt::QtEventProxy>(proxy), protector, clock,
                                        ShellServices{governor.tabs(), governor.monitor(), *sc.updater,
                                                      *sc.system, *sc.importer, extensions, downloads, site_data}});
    shell.policy = &browser.policy();
    shell.data = &browser.data();
    auto* scheme = new qt::SchemeHandler(
        [&browser](const std::string& url) {
          PageResponse r = browser.serve(url);
          return qt::SchemeReply{r.content_type, std::move(r.body)};
        },
        &qapp);
    shell.scheme = scheme;
    auto* stand_ins = new qt::StandInHandler(
        [&browser](std::string_view name) { return browser.policy().stand_in(name); }, &qapp);
    shell.stand_ins = stand_ins;
    auto* content = new qt::ContentChannel(
        [&browser](std::string_view query, std::string_view origin) {
          return browser.policy().frame_rules(query, origin);
        },
        &qapp);
    shell.content = content;
    auto* passwords = new qt::PasswordChannel(&browser.passwords(), &qapp);
    shell.passwords = passwords;
    shell.profile = qt::make_profile(&qapp, files::join(sc.data_dir, "profile"), scheme,
                                     initial.block_3p_cookies, shell);
    shell.private_profile = qt::make_profile(&qapp, std::string(), scheme, initial.block_3p_cookies, shell);
    site_data.watch();

    qt::LoopDriver driver(browser.app(), clock, proxy);
    window.on_resized = [&driver] { driver.resized(); };
    window.on_close_requested = [&driver] { driver.close_requested(); };
    // A logout's SIGTERM closes like the window's close button: saved, wiped.
    qt::ExitSignals exit_signals([&driver] { driver.close_requested(); });
    qapp.installEventFilter(new qt::EdgeResizer(window));
    qapp.installEventFilter(new qt::KeyFilter(proxy, &window));
    qapp.installEventFilter(new qt::PageFocusWatch(proxy, &window));
    // On the stack, so it is gone (and out of the filter list) before the downloads are.
    qt::DownloadGestures gestures(downloads, &window);
    qapp.installEventFilter(&gestures);
    qapp.installEventFilter(new qt::FullScreenEdge(window, qt_window, proxy));
    qapp.installEventFilter(new qt::FullScreenEscape(shell, proxy, &window));
    if (sc.instance) {
      sc.instance->set_raise_handler([&driver, &qt_window] {
        QMetaObject::invokeMethod(&driver, [&qt_window] { qt_window.raise(); }, Qt::QueuedConnection);
      });
    }

    window.show();
    browser.start();
    driver.started();
    governor.start(proxy);
    code = qapp.exec();
    governor.stop();
    driver.close_gate();
    if (sc.instance) sc.instance->set_raise_handler(nullptr);
    code = browser.finish();
    downloads.stop();
    // What outlives this block (the scheme handler, the window) must not
    // call into what ends with it.
    scheme->stop();
    stand_ins->stop();
    content->stop();
    passwords->stop();
    window.on_resized = nullptr;
    window.on_close_requested = nullptr;
  }
  // The webviews are gone from the handler; their engine pages must be
  // deleted before the profiles they belong to.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  delete shell.private_profile;
  delete shell.profile;
  return code;
}

}  // namespace tovra
