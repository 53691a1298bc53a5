// JSON messages from the toolbar, the side panel, the popup and internal pages,
// and the plain texts web pages may post.
#include <cmath>

#include "app/app_impl.h"
#include "core/trace.h"
#include "data/data_store.h"
#include "ui/address_bar.h"
#include "ui/keys.h"
#include "core/internal_urls.h"

namespace tovra {

using json::Json;

std::string msg_string(const Json& m, const char* key) { return json::get_string(m, key).value_or(""); }
bool msg_bool(const Json& m, const char* key) { return json::get_bool(m, key).value_or(false); }

std::uint64_t msg_u64(const Json& m, const char* key) {
  auto it = m.find(key);
  if (it == m.end() || !it->is_number()) return 0;
  if (it->is_number_unsigned()) return it->get<std::uint64_t>();
  if (it->is_number_integer()) return it->get<std::int64_t>() < 0 ? 0 : it->get<std::uint64_t>();
  const double v = it->get<double>();
  return v >= 1.0 && v < 1.8e19 && std::floor(v) == v ? static_cast<std::uint64_t>(v) : 0;
}

double msg_number(const Json& m, const char* key) {
  auto it = m.find(key);
  if (it == m.end() || !it->is_number()) return 0;
  const double v = it->get<double>();
  return std::isfinite(v) ? v : 0;
}

std::string utf8_prefix(std::string_view text, std::size_t max_chars) {
  std::size_t i = 0, chars = 0;
  while (i < text.size() && chars < max_chars) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
    for (std::size_t k = 1; k < len; ++k) {
      if (i + k >= text.size() || (static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
        len = 1;
        break;
      }
    }
    i += len;
    ++chars;
  }
  return std::string(text.substr(0, i));
}

namespace {
std::optional<Json> parse_message(const std::string& text, std::string& type) {
  auto m = json::parse(text);
  if (!m || !m->is_object()) return std::nullopt;
  auto t = json::get_string(*m, "t");
  if (!t) return std::nullopt;
  type = *t;
  return m;
}

// Clamps a client coordinate sent by a page into int range.
int coord(double v) { return static_cast<int>(std::clamp(v, -1e6, 1e6)); }
}  // namespace

void App::Impl::dispatch_key(std::string_view code) {
  if (is_accepted_key_code(code)) d.proxy.post(AppEvent::key(std::string(code)));
}

void App::Impl::key_message(const Json& m) {
  if (auto code = key_code_for_name(msg_string(m, "k"))) dispatch_key(*code);
}

void App::Impl::on_toolbar_message(const std::string& text) {
  std::string t;
  auto parsed = parse_message(text, t);
  if (!parsed) return;
  const Json& m = *parsed;
  if (t == "findres") {
    show_find_count(static_cast<int>(msg_u64(m, "i")), static_cast<int>(msg_u64(m, "n")));
  } else if (t == "win") {
    const std::string v = msg_string(m, "v");
    close_popup();
    if (v == "min") {
      d.window.minimize();
    } else if (v == "max" || v == "toggle") {
      d.window.toggle_maximize();
      push_requested = true;
    } else if (v == "drag") {
      d.window.start_drag();
    } else if (v == "close") {
      save_and_exit();
    }
  } else if (t == "new") {
    open_new_tab(new_tab_address(), false);
  } else if (t == "key") {
    key_message(m);
  } else if (t == "sel") {
    close_popup();
    if (auto i = s.index_of(msg_u64(m, "id"))) select(*i);
    push_requested = true;
  } else if (t == "nav") {
    const std::string target = nav_target(s.suggestions, msg_string(m, "v"), settings().search);
    close_popup();
    navigate_active(target);
    push_requested = true;
  } else if (t == "back" || t == "fwd") {
    run_in_active(t == "back" ? "history.back()" : "history.forward()");
    push_requested = true;
  } else if (t == "reload") {
    if (Tab* a = s.active_tab(); a && a->webview) a->webview->reload();
    push_requested = true;
  } else if (t == "open") {
    open_new_tab(msg_string(m, "v"), false);
  } else if (t == "panel") {
    std::string k = msg_string(m, "k");
    if (k != "find" && k != "shields" && k != "downloads") k = "menu";
    std::uint64_t n = 0;
    if (const Tab* a = s.active_tab())
      if (auto it = s.blocked_counts.find(a->id); it != s.blocked_counts.end()) n = it->second;
    toggle_popup(k, n);
  } else if (t == "gchip") {
    toggle_collapse(static_cast<int>(std::min<std::uint64_t>(msg_u64(m, "n"), 7)));
    push_requested = true;
  } else if (t == "gedit" || t == "tabmenu") {
    s.popup.anchor_x = coord(msg_number(m, "x"));
    s.popup.anchor_y = toolbar_h() + coord(msg_number(m, "y"));
    toggle_popup(t == "gedit" ? "group" : "tabmenu", msg_u64(m, t == "gedit" ? "n" : "id"));
  } else if (t == "close") {
    close_requested = msg_u64(m, "id");
    push_requested = true;
  } else if (t == "suggest") {
    suggest(msg_string(m, "v"));
  } else if (t == "sugkey") {
    move_suggestion_sel(msg_string(m, "k") == "down");
  } else if (t == "closepop") {
    close_popup();
  } else if (t == "settings") {
    open_or_switch(std::string(kSettingsPageUrl));
    push_requested = true;
  } else if (t == "upd_dismiss") {
    if (auto v = ready_update()) s.dismissed_update = *v;
    push_requested = true;
  } else if (t == "ready") {
    restore_session();
  } else if (t == "move" || t == "tab") {
    on_page_json(m, t);
  }
}

void App::Impl::on_page_message(const AppEvent& e) {
  if (e.tab_id != 0) {
    Tab* tab = s.find_tab(e.tab_id);
    if (!tab) return;
    std::string from = e.sender_url;
    if (from.empty()) from = tab->webview ? tab->webview->current_url() : tab->url;
    if (!is_internal(from)) {
      // A web page may only report its icon or press a known key.
      const std::string& text = e.text;
      if (text.rfind("icon:", 0) == 0) {
        const std::string addr = text.substr(5);
        if (addr.size() < 2048 && (addr.rfind("http://", 0) == 0 || addr.rfind("https://", 0) == 0))
          on_icon(e.tab_id, addr);
      } else {
        dispatch_key(text);
      }
      return;
    }
  }
  std::string t;
  if (auto m = parse_message(e.text, t)) on_page_json(*m, t);
}

void App::Impl::on_page_json(const Json& m, const std::string& t) {
  if (t == "go") {
    close_popup();
    navigate_active(url_for_input(msg_string(m, "v"), settings().search));
  } else if (t == "set") {
    on_set_message(m);
  } else if (t == "tab") {
    on_tab_message(m);
    push_requested = true;
  } else if (t == "move") {
    move_tab(msg_u64(m, "id"), msg_u64(m, "onto"));
    push_requested = true;
  } else if (t == "find") {
    find(msg_string(m, "v"), msg_bool(m, "back"));
    push_requested = true;
  } else if (t == "site") {
    on_site_message(m);
    push_requested = true;
  } else if (t == "menu") {
    on_menu_message(msg_string(m, "v"));
    push_requested = true;
  } else if (t == "group") {
    on_group_message(m);
    push_requested = true;
  } else if (t == "rmext") {
    remove_extension(msg_string(m, "v"));
  } else if (t == "addext") {
    add_extension();
  } else if (t == "import") {
    import_bookmarks(msg_string(m, "v"));
    push_requested = true;
  } else if (t == "httpok") {
    const std::string u = msg_string(m, "u");
    if (u.rfind("http://", 0) != 0) return;
    d.services.content.allow_http(parse_url(u).lower_host());
    navigate_active(u);
  } else if (t == "popsize") {
    fit_popup(msg_string(m, "k"), msg_number(m, "h"));
  } else if (t == "bm_del") {
    d.data.delete_bookmark(msg_string(m, "v"));
  } else if (t == "hist_del") {
    d.data.delete_visit(msg_string(m, "v"));
  } else if (t == "hist_clear") {
    d.data.clear_history();
  } else if (t == "dl_clear") {
    d.data.clear_downloads();
  } else if (t == "showfile") {
    show_file(msg_string(m, "v"));
  } else if (t == "dl_cancel") {
    // Only a download we recorded as running: a page names no other transfer.
    const std::string path = msg_string(m, "v");
    if (!path.empty() && d.data.is_downloading(path)) d.services.downloads.cancel(path);
  } else if (t == "private") {
    open_new_tab(msg_string(m, "v"), true);
  } else if (t == "install" || t == "update_install") {
    const bool install = t == "install";
    const Status done = install ? d.services.system.install() : d.services.updater.apply();
    if (done.is_ok())
      save_and_exit();
    else
      trace_status(install ? "install" : "update", done).ignore_error();
  } else if (t == "update_check") {
    if (d.services.updater.available()) d.services.updater.check_now();
  } else if (t == "default_browser") {
    trace_status("default browser", d.services.system.make_default_browser()).ignore_error();
  } else if (t == "testjs") {
    test_js(msg_string(m, "v"));
  } else if (t == "closepop") {
    close_popup();
  } else if (t == "key") {
    key_message(m);
  }
}

void App::Impl::on_set_message(const Json& m) {
  auto k = json::get_string(m, "k");
  auto it = m.find("v");
  if (!k || it == m.end() || !(it->is_string() || it->is_boolean() || it->is_number())) return;
  d.settings.set_setting(*k, *it);
  refresh_governor();
  if (*k == "accent") apply_accent();
  if (*k == "theme") apply_theme();
  if (*k == "bookmarks_bar" || *k == "vertical_tabs") sync_side_panel();
  push_requested = true;
}

void App::Impl::on_tab_message(const Json& m) {
  close_popup();
  const std::uint64_t id = msg_u64(m, "id");
  Tab* tab = s.find_tab(id);
  if (!tab) return;
  const std::string v = msg_string(m, "v");
  if (v == "select") {
    select(*s.index_of(id));
  } else if (v == "reload") {
    if (tab->webview) tab->webview->reload();
  } else if (v == "close") {
    close_requested = id;
  } else if (v == "dup") {
    duplicate(id);
  } else if (v == "pin") {
    toggle_pin(id);
  } else if (v == "mute") {
    tab->muted = !tab->muted;
    if (tab->webview) tab->webview->set_muted(tab->muted);
  } else if (v == "others") {
    close_others(id);
  } else if (v == "right") {
    close_right(id);
  } else if (v == "closegrp") {
    if (tab->group != 0) close_group(tab->group, false);
  } else if (v.size() == 2 && v[0] == 'g' && v[1] >= '0' && v[1] <= '9') {
    if (v[1] == '0')
      remove_from_group(id);
    else
      assign_group(id, v[1] - '0');
  }
}

void App::Impl::on_group_message(const Json& m) {
  const std::uint64_t n = msg_u64(m, "n");
  if (n < 1 || n > GroupTable::kCount) return;
  const int g = static_cast<int>(n);
  const std::string v = msg_string(m, "v");
  if (v == "name") {
    rename_group(g, msg_string(m, "name"));
  } else if (v == "color") {
    const std::uint64_t c = msg_u64(m, "c");
    if (c >= 1 && c <= GroupTable::kCount && c != n) recolour_group(g, static_cast<int>(c));
  } else if (v == "close") {
    close_popup();
    close_group(g, true);
  } else if (v == "newtab") {
    close_popup();
    new_tab_in_group(g);
  } else if (v == "ungroup") {
    close_popup();
    ungroup(g);
  }
}

void App::Impl::on_site_message(const Json& m) {
  close_popup();
  std::string host = msg_string(m, "host");
  if (host.empty() || host.size() > 255) return;
  for (auto& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::string k = msg_string(m, "k");
  const bool v = msg_bool(m, "v");
  if (k == "shield") d.settings.set_site_flag(SiteList::kShieldsOff, host, v);
  else if (k == "scripts") d.settings.set_site_flag(SiteList::kScriptsOff, host, v);
  else if (k == "media") d.settings.set_site_flag(SiteList::kAllowMedia, host, v);
  else if (k == "location") d.settings.set_site_flag(SiteList::kAllowLocation, host, v);
  else d.settings.reset_site(host);
  // An open settings page lists the per-site choices; it reads them again.
  for (auto& t : s.tabs) {
    if (t.webview && t.url.rfind(kSettingsPageUrl, 0) == 0)
      t.webview->run_script("typeof load==='function'&&load()");
  }
  if (k == "reset") return;
  if (Tab* a = s.active_tab(); a && a->webview && host_of(a->url) == host) a->webview->reload();
}

void App::Impl::on_menu_message(const std::string& v) {
  if (v == "zoomin" || v == "zoomout" || v == "zoom0") {
    zoom_key(v == "zoomin" ? 1 : v == "zoomout" ? -1 : 0, false);
    return;
  }
  close_popup();
  if (v == "newtab") open_new_tab(new_tab_address(), false);
  else if (v == "private") open_new_tab("about:blank", true);
  else if (v == "reopen") reopen_closed();
  else if (v == "bookmark") toggle_active_bookmark();
  else if (v == "bookmarks") open_or_switch(std::string(kLibraryPageUrl) + "#bookmarks");
  else if (v == "history") open_or_switch(std::string(kLibraryPageUrl) + "#history");
  else if (v == "downloads") open_or_switch(std::string(kLibraryPageUrl) + "#downloads");
  else if (v == "find") toggle_popup("find", 0);
  else if (v == "bar") toggle_bar();
  else if (v == "print") run_in_active("window.print()");
  else if (v == "fullscreen") toggle_fullscreen();
  else if (v == "settings") open_or_switch(std::string(kSettingsPageUrl));
  else if (v == "shields_settings") open_or_switch(std::string(kSettingsPageUrl) + "#shields");
  else if (v == "update") on_page_json(Json{{"t", "update_install"}}, "update_install");
}

void App::Impl::import_bookmarks(const std::string& browser) {
  if (!d.services.importer.available()) return;
  // One at a time: a second click while a big file is read adds nothing.
  if (d.counters.imported.load(std::memory_order_relaxed) < 0) return;
  d.counters.imported.store(-1, std::memory_order_relaxed);
  // Reading and parsing another browser's file can take a while; the loop
  // keeps serving meanwhile. The importer and the store are safe off the loop.
  auto job = [&importer = d.services.importer, &data = d.data, &counters = d.counters, &proxy = d.proxy,
              browser] {
    Result<std::vector<ImportCandidate>> found = importer.read(browser);
    std::int64_t added = 0;
    if (found)
      added = static_cast<std::int64_t>(data.import_bookmarks(*found));
    else
      trace_status("import " + browser, found.status()).ignore_error();
    counters.imported.store(added, std::memory_order_relaxed);
    proxy.post(AppEvent::import_done());
  };
  if (d.background)
    d.background(std::move(job));
  else
    job();
}

}  // namespace tovra
