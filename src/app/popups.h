#pragma once
// The one popup at a time (menu, tab menu, group editor, tab search,
// shields, downloads, find bar, address suggestions, permission prompt): opening, toggling,
// its rectangle, and closing it. When a popup must close is not decided
// here: the handler's tail closes it (see App::Impl).
// Owns: AppState::popup, suggestions.
// Thread: the loop only.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/app.h"
#include "app/layout.h"

namespace tovra {

class Frame;

inline constexpr std::int64_t kPopupReopenGuardMs = 400;

class PopupController {
 public:
  PopupController(AppDeps& d, AppState& s, Frame& frame) : d_(d), s_(s), frame_(frame) {}

  bool is_open() const { return s_.popup.view != nullptr; }
  // "" when none is open.
  const std::string& kind() const { return s_.popup.kind; }
  // Changes whenever a popup opens: tells one popup from the next of the same kind.
  std::uint64_t opened() const { return opened_; }

  // Replaces any open popup; an unknown kind opens the menu. `extra_query`
  // ("&a=b...") is added to the kind's own query.
  void open(std::string kind, std::uint64_t n, std::string_view extra_query = {});
  // Closes the popup of `kind` when it is open, else opens it, but not
  // right after the press that closed it.
  void toggle(const std::string& kind, std::uint64_t n);
  // The tab search closes when open and opens otherwise, without the guard.
  void toggle_tab_search();
  // `refocus`: the active tab's page takes the keyboard back.
  void close(bool refocus = true);
  // Where a context menu was asked for, in window coordinates below the toolbar.
  void set_anchor(int x, int toolbar_y);
  // "popsize": the open popup of `kind` measured its content as `height` px.
  void fit(const std::string& kind, double height);

  // The address field's text changed: shows, updates or hides the suggestions.
  // `inline_ok` false: no inline completion (the user just deleted text).
  void suggest(const std::string& text, bool inline_ok = true);
  void move_suggestion(bool down);

  // A search ran in that tab's page; it ends when the find bar closes.
  void note_find(std::uint64_t tab_id) { found_in_ = tab_id; }
  // Writes "n of m" into the find bar, when it is open.
  void show_find_count(int active, int total);
  // The menu's zoom figure; `menu_only`: not into another popup that has one.
  void show_zoom(int percent, bool menu_only);

 private:
  std::string panel_query(const std::string& kind, std::uint64_t n) const;
  PopupGeometry geometry() const;

  AppDeps& d_;
  AppState& s_;
  Frame& frame_;
  std::uint64_t opened_ = 0;
  std::optional<std::uint64_t> found_in_;
};

}  // namespace tovra
