#include "app/snapshot.h"

#include <algorithm>
#include <cmath>

#include "api/shared_state.h"
#include "app/app_state.h"
#include "core/json_writer.h"
#include "core/url.h"
#include "data/data_store.h"

namespace tovra {

namespace {

void add_bool(std::string& out, const char* key, bool v) {
  out += key;
  out += v ? "true" : "false";
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  json_writer::append_string(out, text);
}

std::string build_snapshot(const AppState& state, const SnapshotInputs& in, TabCount* counts) {
  TabCount count;
  const Tab* active = state.active_tab();
  std::string out;
  out.reserve(256 + state.tabs.size() * 320);
  out += "{\"tabs\":[";
  for (const auto& t : state.tabs) {
    const bool awake = t.state == TabState::kAwake;
    switch (t.state) {
      case TabState::kAwake: ++count.awake; break;
      case TabState::kAsleep: ++count.asleep; break;
      case TabState::kOff: ++count.off; break;
    }
    if (&t != &state.tabs.front()) out += ',';
    out += "{\"id\":";
    out += std::to_string(t.id);
    out += ",\"title\":";
    append_json_string(out, t.title);
    out += ",\"url\":";
    append_json_string(out, t.url);
    out += ",\"icon\":";
    append_json_string(out, t.icon);
    add_bool(out, ",\"on\":", &t == active);
    add_bool(out, ",\"priv\":", t.is_private);
    add_bool(out, ",\"pin\":", t.pinned);
    out += ",\"grp\":";
    out += std::to_string(t.group);
    add_bool(out, ",\"mute\":", t.muted);
    // Asking a suspended or absent page would wake it or mean nothing.
    add_bool(out, ",\"audio\":", awake && t.webview && t.webview->playing_audio());
    add_bool(out, ",\"load\":", t.loading && awake);
    out += ",\"st\":\"";
    out += tab_state_name(t.state);
    out += "\"}";
  }
  out += "],\"groups\":[";
  bool first = true;
  for (int n = 1; n <= GroupTable::kCount; ++n) {
    if (!state.group_carried(n)) continue;
    const GroupInfo g = state.groups.get(n);
    if (!first) out += ',';
    first = false;
    out += "{\"n\":";
    out += std::to_string(n);
    out += ",\"name\":";
    append_json_string(out, g.name);
    add_bool(out, ",\"col\":", g.collapsed);
    out += '}';
  }
  std::uint32_t blocked = 0;
  if (active) {
    auto it = state.blocked_counts.find(active->id);
    if (it != state.blocked_counts.end()) blocked = it->second;
  }
  out += "],\"url\":";
  append_json_string(out, active ? std::string_view(active->url) : std::string_view());
  out += ",\"blocked\":";
  out += std::to_string(blocked);
  std::size_t popups_blocked = 0;
  if (active)
    if (auto it = state.blocked_popups.find(active->id); it != state.blocked_popups.end())
      popups_blocked = it->second.size();
  out += ",\"pb\":";
  out += std::to_string(popups_blocked);
  add_bool(out, ",\"loading\":", active && active->loading);
  // No padlock or star over the engine's error page: no site answered.
  add_bool(out, ",\"err\":", active && active->error_page);
  add_bool(out, ",\"can_back\":", active && active->webview && active->webview->can_go_back());
  add_bool(out, ",\"can_fwd\":", active && active->webview && active->webview->can_go_forward());
  out += ",\"zoom\":";
  out += std::to_string(active ? static_cast<int>(std::lround(active->zoom * 100)) : 100);
  out += ",\"lang\":";
  append_json_string(out, in.lang);
  add_bool(out, ",\"priv\":", active && active->is_private);
  add_bool(out, ",\"bm\":", active && !active->is_private && in.active_bookmarked);
  add_bool(out, ",\"shield_off\":", active && in.active_shields_off);
  add_bool(out, ",\"bar\":", in.bookmarks_bar);
  add_bool(out, ",\"vert\":", in.vertical_tabs);
  add_bool(out, ",\"home_btn\":", in.home_button);
  out += ",\"upd\":";
  append_json_string(out, in.update);
  out += ",\"save_error\":";
  append_json_string(out, in.save_error);
  add_bool(out, ",\"max\":", state.maximized);
  add_bool(out, ",\"dl\":", state.downloaded);
  out += ",\"bms\":[";
  if (in.bookmarks_bar) {
    const std::size_t n = std::min(in.bar.size(), kBarBookmarks);
    for (std::size_t i = 0; i < n; ++i) {
      if (i) out += ',';
      out += "{\"url\":";
      append_json_string(out, in.bar[i].url);
      out += ",\"title\":";
      append_json_string(out, in.bar[i].title);
      if (in.bar[i].dir) {
        out += ",\"dir\":";
        out += std::to_string(in.bar[i].dir);
      }
      if (in.icons) {
        if (const std::string icon = in.icons->get(host_of(in.bar[i].url)); !icon.empty()) {
          out += ",\"icon\":";
          append_json_string(out, icon);
        }
      }
      out += '}';
    }
  }
  out += "]}";
  if (counts) *counts = count;
  return out;
}

std::string snapshot_script(std::string_view snapshot_json) {
  std::string out;
  out.reserve(snapshot_json.size() + 10);
  out += "setState(";
  out += snapshot_json;
  out += ')';
  return out;
}

}  // namespace tovra
