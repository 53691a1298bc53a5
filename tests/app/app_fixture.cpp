#include "app/app_fixture.h"

#include <cstdlib>
#include <filesystem>

#include "core/files.h"
#include "core/trace.h"

namespace tovra::testing {

std::vector<std::string> ViewRecord::scripts_with(const std::string& prefix) const {
  std::vector<std::string> out;
  for (const auto& s : scripts)
    if (s.rfind(prefix, 0) == 0) out.push_back(s);
  return out;
}

std::unique_ptr<Webview> FakeFactory::create(const WebviewOptions& o) {
  if ((fail_popups && o.kind == WebviewKind::kPopup) ||
      (fail_side_panel && o.kind == WebviewKind::kSidePanel))
    return nullptr;
  auto r = std::make_shared<ViewRecord>();
  r->options = o;
  r->bounds = o.bounds;
  r->background = o.background;
  r->scheme = o.scheme;
  made.push_back(r);
  return std::make_unique<FakeWebview>(r);
}

std::shared_ptr<ViewRecord> FakeFactory::last(WebviewKind kind) const {
  for (auto it = made.rbegin(); it != made.rend(); ++it)
    if ((*it)->options.kind == kind) return *it;
  return nullptr;
}

std::shared_ptr<ViewRecord> FakeFactory::for_tab(std::uint64_t id) const {
  for (auto it = made.rbegin(); it != made.rend(); ++it)
    if ((*it)->options.kind == WebviewKind::kContent && (*it)->options.tab_id == id) return *it;
  return nullptr;
}

int FakeFactory::count(WebviewKind kind) const {
  int n = 0;
  for (const auto& r : made) n += r->options.kind == kind;
  return n;
}

void AppTest::SetUp() {
  const char* base = std::getenv("TOVRA_TEST_TMP");
  std::string root = base && *base ? base : files::temp_dir();
  files::make_dirs(root);
  std::string tmpl = files::join(root, "app-XXXXXX");
  ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
  dir = tmpl;
  vault = std::make_unique<Vault>(dir, protector);
  settings = std::make_unique<SettingsStore>(dir, job_limits);
  data = std::make_unique<DataStore>(dir, *vault, clock, &proxy);
}

void AppTest::capture_trace() {
  trace_file = path("trace.txt");
  set_trace_path_for_testing(trace_file.c_str());
  setenv("TOVRA_TRACE", "", 1);
}

void AppTest::TearDown() {
  if (!trace_file.empty()) unsetenv("TOVRA_TRACE");
  app.reset();
  data.reset();
  settings.reset();
  vault.reset();
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

void AppTest::start() {
  AppDeps deps{*settings, *data, *vault, clock, window, factory, desktop, proxy, counters, hooks.services(),
               dir, start_url, start_urls, /*system_dark=*/false, "/usr/bin/tovra", test_js_allowed,
               background};
  app = std::make_unique<App>(std::move(deps));
  app->start();
  while (!proxy.events.empty()) {
    AppEvent e = std::move(proxy.events.front());
    proxy.events.pop_front();
    app->handle(e);
  }
}

void AppTest::send(const AppEvent& e) {
  app->handle(e);
  while (!proxy.events.empty()) {
    AppEvent next = std::move(proxy.events.front());
    proxy.events.pop_front();
    app->handle(next);
  }
}

void AppTest::open_sites(int n) {
  for (int i = 0; i < n; ++i) {
    const std::string url = "http://site" + std::to_string(i) + ".test/";
    tb(R"({"t":"open","v":")" + url + R"("})");
    const std::uint64_t id = st().tabs.at(active()).id;
    send(AppEvent::navigation(id, url, true));
    send(AppEvent::navigation(id, url, false));
  }
}

std::vector<std::string> AppTest::urls() const {
  std::vector<std::string> out;
  for (const auto& t : st().tabs) out.push_back(t.url);
  return out;
}

std::shared_ptr<ViewRecord> AppTest::popup() const {
  if (!st().popup.view) return nullptr;
  return factory.last(WebviewKind::kPopup);
}

int AppTest::pushes() const {
  auto t = toolbar();
  return t ? static_cast<int>(t->scripts_with("setState(").size()) : 0;
}

json::Json AppTest::snapshot() const {
  auto all = toolbar()->scripts_with("setState(");
  if (all.empty()) return {};
  const std::string& s = all.back();
  return *json::parse(s.substr(9, s.size() - 10));
}

std::optional<std::string> AppTest::saved_session() {
  return vault->read_sealed(path("session.json")).ok_value();
}

std::string AppTest::path(const char* name) const { return files::join(dir, name); }

}  // namespace tovra::testing
