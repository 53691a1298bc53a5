// The message dispatch, through the real handler over the fake webviews: the
// toolbar, the popup, our own pages and web pages all post JSON (or key codes)
// to the loop, and a web page may post anything. The input is one message a
// line; each line's first byte picks the sender:
//   't' toolbar, 'p' popup, 'i' an internal page in a tab, anything else a web
//   page in a tab,
// and the rest of the line is the message body. Besides crashes, the run stops
// when a web page's message changed a privacy setting or a site list: a web
// page may only report its icon or press a key.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "app/app_fixture.h"
#include "core/files.h"

using namespace tovra;
using namespace tovra::testing;

namespace {

std::string root_dir() {
  // Every set message rewrites settings.json; in memory that costs no sync.
  std::error_code ec;
  std::string base = std::filesystem::is_directory("/dev/shm", ec) ? "/dev/shm" : files::temp_dir();
  std::string tmpl = files::join(base, "tovra-fuzz-messages-XXXXXX");
  if (!::mkdtemp(tmpl.data())) std::abort();
  return tmpl;
}

// What a web page must never change, whatever it sends.
bool same_guarded(const Settings& a, const Settings& b) {
  return a.shields_off == b.shields_off && a.scripts_off == b.scripts_off && a.allow_media == b.allow_media &&
         a.allow_location == b.allow_location && a.https_upgrade == b.https_upgrade &&
         a.block_ads == b.block_ads && a.deny_location == b.deny_location && a.fingerprint == b.fingerprint &&
         a.extensions == b.extensions && a.send_gpc == b.send_gpc && a.block_3p_cookies == b.block_3p_cookies &&
         a.strip_params == b.strip_params && a.home == b.home && a.search == b.search &&
         a.clear_on_exit == b.clear_on_exit;
}

struct Harness {
  explicit Harness(const std::string& dir)
      : dir(dir),
        vault(dir, protector),
        settings(dir, job_limits),
        data(dir, vault, clock, &proxy),
        app(AppDeps{settings, data, vault, clock, window, factory, desktop, proxy, counters, hooks.services(), dir,
                    std::nullopt, std::vector<std::string>{}, false, "/usr/bin/tovra", false}) {}

  void drain() {
    // A handler that keeps posting to itself would hang the loop: bound it.
    for (int n = 0; !proxy.events.empty(); ++n) {
      if (n > 10000) __builtin_trap();
      AppEvent e = std::move(proxy.events.front());
      proxy.events.pop_front();
      app.handle(e);
    }
  }
  void send(const AppEvent& e) {
    app.handle(e);
    drain();
  }
  std::uint64_t active_id() const {
    const AppState& s = app.state();
    if (!s.active || *s.active >= s.tabs.size()) return 0;
    return s.tabs[*s.active].id;
  }

  std::string dir;
  FakeClock clock{1'000'000, 1'700'000'000};
  MemoryProtector protector;
  RecordingJobLimits job_limits;
  Vault vault;
  SettingsStore settings;
  DataStore data;
  FakeWindow window;
  FakeFactory factory;
  FakeDesktop desktop;
  QueueProxy proxy;
  LoopCounters counters;
  FakeServices hooks;
  App app;
};

void open_tab(Harness& h, const std::string& url) {
  h.send(AppEvent::toolbar_message(R"({"t":"open","v":")" + url + R"("})"));
  const std::uint64_t id = h.active_id();
  h.send(AppEvent::navigation(id, url, true));
  h.send(AppEvent::navigation(id, url, false));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string root = root_dir();
  const std::string dir = files::join(root, "run");
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  files::make_dirs(dir);
  {
    Harness h(dir);
    h.app.start();
    h.drain();
    open_tab(h, "https://site.test/");
    const std::uint64_t web_tab = h.active_id();
    open_tab(h, "http://tovra.localhost/settings");
    const std::uint64_t internal_tab = h.active_id();

    std::string_view rest(reinterpret_cast<const char*>(data), size);
    while (!rest.empty()) {
      const std::size_t nl = rest.find('\n');
      std::string_view line = rest.substr(0, nl);
      rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
      if (line.empty()) continue;
      const char who = line[0];
      std::string body(line.substr(1));
      switch (who) {
        case 't':
          h.send(AppEvent::toolbar_message(body));
          break;
        case 'p':
          h.send(AppEvent::page_message(body));
          break;
        case 'i':
          if (h.app.state().find_tab(internal_tab))
            h.send(AppEvent::page_message_from(body, internal_tab, "http://tovra.localhost/settings"));
          break;
        default: {
          if (!h.app.state().find_tab(web_tab)) break;
          const Settings before = h.settings.get();
          h.send(AppEvent::page_message_from(body, web_tab, "https://site.test/"));
          if (!same_guarded(before, h.settings.get())) __builtin_trap();
        }
      }
      const AppState& s = h.app.state();
      if (s.active && *s.active >= s.tabs.size()) __builtin_trap();
    }
    (void)h.data.save_dirty();
  }
  std::filesystem::remove_all(dir, ec);
  return 0;
}
