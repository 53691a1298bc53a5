#include "app/snapshot.h"

#include <algorithm>

#include "app/app_state.h"
#include "data/data_store.h"

namespace tovra {

using json::Json;

Json build_snapshot(const AppState& state, const SnapshotInputs& in, TabCount* counts) {
  TabCount count;
  Json tabs = Json::array();
  const Tab* active = state.active_tab();
  for (const auto& t : state.tabs) {
    const bool awake = t.state == TabState::kAwake;
    switch (t.state) {
      case TabState::kAwake: ++count.awake; break;
      case TabState::kAsleep: ++count.asleep; break;
      case TabState::kOff: ++count.off; break;
    }
    Json o = Json::object();
    o["id"] = t.id;
    o["title"] = t.title;
    o["url"] = t.url;
    o["icon"] = t.icon;
    o["on"] = &t == active;
    o["priv"] = t.is_private;
    o["pin"] = t.pinned;
    o["grp"] = t.group;
    o["mute"] = t.muted;
    // Asking a suspended or absent page would wake it or mean nothing.
    o["audio"] = awake && t.webview && t.webview->playing_audio();
    o["load"] = t.loading && awake;
    o["st"] = tab_state_name(t.state);
    tabs.push_back(std::move(o));
  }
  Json groups = Json::array();
  for (int n = 1; n <= GroupTable::kCount; ++n) {
    if (!state.group_carried(n)) continue;
    GroupInfo g = state.groups.get(n);
    groups.push_back(Json{{"n", n}, {"name", g.name}, {"col", g.collapsed}});
  }
  Json bms = Json::array();
  if (in.bookmarks_bar) {
    const std::size_t n = std::min(in.bar.size(), kBarBookmarks);
    for (std::size_t i = 0; i < n; ++i)
      bms.push_back(Json{{"url", in.bar[i].url}, {"title", in.bar[i].title}});
  }
  std::uint32_t blocked = 0;
  if (active) {
    auto it = state.blocked_counts.find(active->id);
    if (it != state.blocked_counts.end()) blocked = it->second;
  }
  Json s = Json::object();
  s["tabs"] = std::move(tabs);
  s["groups"] = std::move(groups);
  s["url"] = active ? active->url : std::string();
  s["blocked"] = blocked;
  s["loading"] = active && active->loading;
  s["lang"] = in.lang;
  s["priv"] = active && active->is_private;
  s["bm"] = active && !active->is_private && in.active_bookmarked;
  s["shield_off"] = active && in.active_shields_off;
  s["bar"] = in.bookmarks_bar;
  s["vert"] = in.vertical_tabs;
  s["upd"] = in.update;
  s["max"] = state.maximized;
  s["bms"] = std::move(bms);
  if (counts) *counts = count;
  return s;
}

std::string snapshot_script(const Json& snapshot) { return "setState(" + json::dump(snapshot) + ")"; }

}  // namespace tovra
