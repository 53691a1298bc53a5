// Commands on the page in the active tab, downloads, extensions and test scripts.
#include <array>
#include <cmath>

#include "app/app_impl.h"
#include "launch/start_url.h"
#include "core/files.h"
#include "data/data_store.h"
#include "core/internal_urls.h"

namespace tovra {

namespace {
constexpr std::array<double, 13> kZoomSteps = {0.5, 0.67, 0.75, 0.8, 0.9,  1.0, 1.1,
                                               1.25, 1.5, 1.75, 2.0, 2.5, 3.0};
constexpr int kZoomDefault = 5;
}  // namespace

int App::Impl::zoom_step(int a) {
  Tab* t = s.active_tab();
  if (!t) return 100;
  int step = kZoomDefault;
  for (int i = 0; i < static_cast<int>(kZoomSteps.size()); ++i) {
    if (std::abs(kZoomSteps[i] - t->zoom) <= 0.01) {
      step = i;
      break;
    }
  }
  step = a == 0 ? kZoomDefault : std::clamp(step + a, 0, static_cast<int>(kZoomSteps.size()) - 1);
  t->zoom = kZoomSteps[step];
  if (t->webview) t->webview->set_zoom(t->zoom);
  return static_cast<int>(std::lround(t->zoom * 100));
}

void App::Impl::zoom_key(int a, bool menu_only) {
  const int pct = zoom_step(a);
  push_requested = true;  // the address field shows a zoom other than 100 %
  if (!s.popup.view || (menu_only && s.popup.kind != "menu")) return;
  s.popup.view->run_script("document.getElementById('zv').textContent='" + std::to_string(pct) + "%'");
}

void App::Impl::run_in_active(const std::string& js) {
  if (Tab* a = s.active_tab(); a && a->webview) a->webview->run_script(js);
}

void App::Impl::find(const std::string& text, bool back) {
  Tab* a = s.active_tab();
  if (!a || !a->webview) return;
  // The count comes back as an event, so it reaches whatever popup is open then.
  EventProxy& proxy = d.proxy;
  auto done = [&proxy](int active, int total) {
    proxy.post(AppEvent::toolbar_message("{\"t\":\"findres\",\"i\":" + std::to_string(active) +
                                         ",\"n\":" + std::to_string(total) + "}"));
  };
  if (a->webview->find_text(text, back, done)) return;
  if (text.empty()) {
    a->webview->run_script("getSelection().removeAllRanges()");
    return;
  }
  a->webview->run_script("window.find(" + json::dump(json::Json(text)) + ",false," +
                         (back ? "true" : "false") + ",true,false,false,false)");
}

void App::Impl::show_find_count(int active, int total) {
  if (s.popup.kind != "find" || !s.popup.view) return;
  s.popup.view->run_script("window.findCount&&findCount(" + std::to_string(std::max(active, 0)) + "," +
                           std::to_string(std::max(total, 0)) + ")");
}

void App::Impl::toggle_fullscreen() {
  close_popup();
  d.window.set_fullscreen(!d.window.fullscreen());
  s.fullscreen_bars = false;
  layout();
  if (Tab* a = s.active_tab(); a && a->webview) a->webview->focus();
}

void App::Impl::show_fullscreen_bars(bool shown) {
  if (!d.window.fullscreen() || s.fullscreen_bars == shown) return;
  // A popup hangs from the bars; it cannot outlive them.
  if (!shown) close_popup();
  s.fullscreen_bars = shown;
  layout();
}

void App::Impl::view_source() {
  const Tab* a = s.active_tab();
  if (!a || is_internal(a->url)) return;
  if (a->url.rfind("http://", 0) != 0 && a->url.rfind("https://", 0) != 0) return;
  // The source is fetched again: a private tab's in its own profile, and
  // nothing of it is recorded or saved.
  open_new_tab("view-source:" + a->url, a->is_private);
}

void App::Impl::open_file() {
  const std::string path = d.desktop.pick_file();
  if (path.empty() || path[0] != '/') return;
  open_new_tab(file_path_to_url(path), false);
}

void App::Impl::show_file(const std::string& path) {
  // Only a file this browser downloaded: a page must not make us open any path.
  if (!path.empty() && d.data.has_download_path(path)) d.desktop.show_in_folder(path);
}

void App::Impl::load_extensions() {
  if (!d.services.extensions.available()) return;
  for (const auto& folder : settings().extensions)
    trace_status("extension " + folder, d.services.extensions.load(folder)).ignore_error();
}

void App::Impl::add_extension() {
  const std::string folder = d.desktop.pick_folder();
  if (folder.empty() || !files::is_regular_file(files::join(folder, "manifest.json"))) return;
  if (d.services.extensions.available())
    trace_status("extension " + folder, d.services.extensions.load(folder)).ignore_error();
  d.settings.add_extension(folder);
}

void App::Impl::remove_extension(const std::string& folder) {
  if (auto text = files::read(files::join(folder, "manifest.json"))) {
    if (auto m = json::parse(*text); m && m->is_object()) {
      if (auto name = json::get_string(*m, "name"); name && d.services.extensions.available())
        d.services.extensions.remove_named(*name);
    }
  }
  d.settings.remove_extension(folder);
}

void App::Impl::test_js(const std::string& script) {
  if (!d.test_js_allowed) return;
  if (script.rfind("page:", 0) == 0)
    run_in_active(script.substr(5));
  else if (s.toolbar)
    s.toolbar->run_script(script);
}

}  // namespace tovra
