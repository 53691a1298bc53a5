#pragma once
// The tab strip: the tabs in their order, which one is shown, their pages'
// webviews, the groups, the closed-tab stack and the blocked counts; and
// which addresses may open a tab for whom. The governor's plans for the tabs
// are carried out here too.
// Owns: AppState::tabs, active, next_id, closed, groups, blocked_counts,
// blocked_popups, dirty (set on every change the session keeps).
// Thread: the loop only.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/app.h"

namespace tovra {

class Frame;
class Saver;

inline constexpr std::size_t kGroupNameMax = 24;

class TabStrip {
 public:
  TabStrip(AppDeps& d, AppState& s, Frame& frame, Saver& saver) : d_(d), s_(s), frame_(frame), saver_(saver) {}

  // The address a new tab opens (the new tab page or home).
  std::string new_tab_address() const;
  // The home setting's address (Alt+Home, the home button); the new tab
  // page when it is empty.
  std::string home_address() const;
  std::optional<std::uint64_t> active_id() const;

  // ---- tab_strip.cpp
  std::size_t create_tab(std::string url, std::string title, bool with_webview, bool is_private);
  void select(std::size_t i, std::optional<std::size_t> prev);
  void select(std::size_t i) { select(i, s_.active); }
  void select_id(std::uint64_t id);
  void select_relative(int delta);
  void select_position(std::size_t one_based);
  // Closing the last tab ends the program.
  void close_tab(std::uint64_t id);
  // The tab's only load became a download: it goes without a trace (no
  // closed-tab entry), the tab shown before it takes the window back, and
  // the only tab becomes a new tab instead.
  void close_download_tab(std::uint64_t id);
  void close_others(std::uint64_t id);
  void close_right(std::uint64_t id);
  void move_tab(std::uint64_t id, std::uint64_t onto);
  void move_active(int dir);
  void toggle_pin(std::uint64_t id);
  void toggle_mute(std::uint64_t id);
  void duplicate(std::uint64_t id);
  void reload(std::uint64_t id, bool hard);
  void count_blocked(std::uint64_t id);

  // ---- tab_opening.cpp
  void open_new_tab(std::string url, bool is_private);
  // A link opened with the middle button or Ctrl: a new tab behind the active one.
  void open_background_tab(const std::string& url, bool is_private);
  // Who asked decides what may open: see AppEvent::open_url and its siblings.
  void open_request(const event::OpenUrl& request);
  // Shows the tab already on `url` (its query and fragment aside), else opens one.
  void open_or_switch(const std::string& url);
  void reopen_closed();
  // A dropped link: a new tab at strip position `at` (after the pinned
  // tabs, at most the end), or the tab `id` loads it; either is shown.
  void open_tab_at(const std::string& url, std::size_t at);
  void load_in_tab(std::uint64_t id, const std::string& url);
  void navigate_active(const std::string& url);

  // ---- child_tabs.cpp: tabs pages open
  // A tab the page in `opener` opened: it goes after the opener and the tabs
  // that opener opened before it, into the opener's group; `adopt` names the
  // page the backend already holds for it (OpenUrl::adopt).
  void open_child(const std::string& url, std::uint64_t opener, bool background, std::uint64_t adopt = 0);
  // The page in `tab_id` tried to open `url` without the user asking.
  void block_popup(std::uint64_t tab_id, std::string url);
  // The active tab's blocked popup `i` opens after all; out of range: nothing.
  void open_blocked_popup(std::size_t i);
  // The active tab's site may open popups from now on (not from a private
  // tab, which leaves no trace); what it tried before opens now.
  void allow_popups_on_active();

  // ---- tab_groups.cpp: groups 1..6
  void assign_group(std::uint64_t id, int g);
  void remove_from_group(std::uint64_t id);
  void toggle_collapse(int g);
  void rename_group(int g, std::string_view text);
  void recolour_group(int g, int c);
  void close_group(int g, bool reset_entry);
  void new_tab_in_group(int g);
  void ungroup(int g);
  void restore_group(int g, std::string_view name, bool collapsed);

  // ---- tab_sleep.cpp: the governor's decisions
  // Sleeps, wakes and unloads tabs as the plan says, writing its trace lines.
  void apply(const TabPlan& plan);

 private:
  void create_webview(Tab& tab, std::uint64_t adopt = 0);
  // A new tab without a webview at position `at` (kept after the pinned
  // tabs); the active tab stays active. Its index.
  std::size_t place_new_tab(std::string url, std::string title, bool is_private, std::size_t at);
  // The tab at `i` has just gone out of sight: the governor may put it to sleep.
  void went_to_back(std::size_t i);
  void destroy_webview(Tab& tab);
  // Removes matching tabs without the closed-tab stack; keeps `active` on the
  // same tab when it survives, else nothing.
  void remove_tabs(const std::function<bool(const Tab&)>& pred);
  void keep_active(std::optional<std::uint64_t> active_id);
  // Pulls the tabs of each group behind its first tab; the active tab is kept.
  void regroup();

  AppDeps& d_;
  AppState& s_;
  Frame& frame_;
  Saver& saver_;
};

// What a page may open in a new tab: web addresses and a blank window.
bool page_may_open(std::string_view url);

// The first `max_chars` UTF-8 characters of `text` (bytes of a broken
// sequence count one each).
std::string utf8_prefix(std::string_view text, std::size_t max_chars);

}  // namespace tovra
