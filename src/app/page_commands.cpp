#include "app/page_commands.h"

#include <array>
#include <cmath>

#include "app/popups.h"
#include "app/tab_strip.h"
#include "core/files.h"
#include "core/internal_urls.h"
#include "core/json.h"
#include "core/trace.h"
#include "data/data_store.h"
#include "launch/start_url.h"
#include "settings/settings.h"
#include "settings/site_zoom.h"
#include "core/url.h"

namespace tovra {

namespace {
constexpr std::array<double, 13> kZoomSteps = {0.5, 0.67, 0.75, 0.8, 0.9,  1.0, 1.1,
                                               1.25, 1.5, 1.75, 2.0, 2.5, 3.0};
constexpr int kZoomDefault = 5;
}  // namespace

void PageCommands::run_in_active(const std::string& js) {
  if (Tab* a = s_.active_tab(); a && a->webview) a->webview->run_script(js);
}

void PageCommands::zoom(int a, bool menu_only) {
  int pct = 100;
  if (Tab* t = s_.active_tab()) {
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
    pct = static_cast<int>(std::lround(t->zoom * 100));
    if (!t->is_private && storable_url(t->url)) {
      d_.settings.set_site_zoom(host_of(t->url), pct);
      // The other tabs of the site follow at once, as they will on their next load.
      for (Tab& other : s_.tabs)
        if (&other != t && !other.is_private && host_of(other.url) == host_of(t->url)) apply_site_zoom(other);
    }
  }
  popups_.show_zoom(pct, menu_only);
}

void PageCommands::apply_site_zoom(Tab& t) {
  if (t.is_private) return;
  const Settings st = d_.settings.get();
  int pct = 100;
  if (storable_url(t.url)) pct = site_zoom_of(st.site_zoom, host_of(t.url)).value_or(100);
  const double z = pct / 100.0;
  if (std::abs(z - t.zoom) <= 0.001) return;
  t.zoom = z;
  if (t.webview) t.webview->set_zoom(z);
}

void stop_finding(Webview& view) {
  if (!view.find_text("", false, {})) view.run_script("getSelection().removeAllRanges()");
}

void PageCommands::find(const std::string& text, bool back) {
  Tab* a = s_.active_tab();
  if (!a || !a->webview) return;
  // The count comes back as an event, so it reaches whatever popup is open then.
  EventProxy& proxy = d_.proxy;
  auto done = [&proxy](int active, int total) {
    proxy.post(AppEvent::program_message("{\"t\":\"findres\",\"i\":" + std::to_string(active) +
                                         ",\"n\":" + std::to_string(total) + "}"));
  };
  if (text.empty()) {
    stop_finding(*a->webview);
    done(0, 0);
    return;
  }
  popups_.note_find(a->id);
  if (a->webview->find_text(text, back, done)) return;
  a->webview->run_script("window.find(" + json::dump(json::Json(text)) + ",false," +
                         (back ? "true" : "false") + ",true,false,false,false)");
}

void PageCommands::bookmark_active() {
  const Tab* a = s_.active_tab();
  if (!a || a->is_private || is_internal(a->url)) return;
  const bool was = d_.data.is_bookmarked(a->url);
  if (!d_.data.add_bookmark(a->url, a->title)) return;
  if (auto b = d_.data.bookmark_of(a->url)) open_editor(*b, !was);
}

void PageCommands::open_bookmark_editor(const std::string& url) {
  if (auto b = d_.data.bookmark_of(url)) open_editor(*b, false);
}

void PageCommands::open_editor(const Bookmark& b, bool fresh) {
  popups_.open("bmedit", 0,
               "&u=" + form_urlencode(b.url) + "&n=" + form_urlencode(b.title) + "&f=" + std::to_string(b.folder) +
                   "&new=" + (fresh ? "1" : "0"));
}

void PageCommands::edit_bookmark(const std::string& url, const std::string& name, std::uint64_t folder,
                                 bool remove) {
  if (remove) {
    if (auto key = storable_url(url)) d_.data.delete_bookmark(*key);
    return;
  }
  d_.data.edit_bookmark(url, name, folder);
}

void PageCommands::view_source() {
  const Tab* a = s_.active_tab();
  if (!a || is_internal(a->url)) return;
  if (a->url.rfind("http://", 0) != 0 && a->url.rfind("https://", 0) != 0) return;
  // The source is fetched again: a private tab's in its own profile, and
  // nothing of it is recorded or saved.
  tabs_.open_new_tab("view-source:" + a->url, a->is_private);
}

void PageCommands::print_active() {
  if (Tab* a = s_.active_tab(); a && a->webview) a->webview->print();
}

void PageCommands::open_file() {
  const std::string path = d_.desktop.pick_file();
  if (path.empty() || path[0] != '/') return;
  tabs_.open_new_tab(file_path_to_url(path), false);
}

void PageCommands::show_file(const std::string& path) {
  // A page must not make us open any path.
  if (!path.empty() && d_.data.has_download_path(path)) d_.desktop.show_in_folder(path);
}

void PageCommands::cancel_download(const std::string& path) {
  // Only a download we recorded as running: a page names no other transfer.
  if (!path.empty() && d_.data.is_downloading(path)) d_.services.downloads.cancel(path);
}

void PageCommands::load_extensions() {
  if (!d_.services.extensions.available()) return;
  for (const auto& folder : d_.settings.get().extensions)
    trace_status("extension " + folder, d_.services.extensions.load(folder)).ignore_error();
}

void PageCommands::add_extension() {
  const std::string folder = d_.desktop.pick_folder();
  if (folder.empty() || !files::is_regular_file(files::join(folder, "manifest.json"))) return;
  if (d_.services.extensions.available())
    trace_status("extension " + folder, d_.services.extensions.load(folder)).ignore_error();
  d_.settings.add_extension(folder);
}

void PageCommands::remove_extension(const std::string& folder) {
  if (auto text = files::read(files::join(folder, "manifest.json"))) {
    if (auto m = json::parse(*text); m && m->is_object()) {
      if (auto name = json::get_string(*m, "name"); name && d_.services.extensions.available())
        d_.services.extensions.remove_named(*name);
    }
  }
  d_.settings.remove_extension(folder);
}

void PageCommands::test_js(const std::string& script) {
  if (!d_.test_js_allowed) return;
  if (script.rfind("page:", 0) == 0)
    run_in_active(script.substr(5));
  else if (s_.toolbar)
    s_.toolbar->run_script(script);
}

}  // namespace tovra
