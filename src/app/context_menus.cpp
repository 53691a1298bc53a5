// A page's context menu (our own popup, in our style) and the sign of the
// popups a page was refused. The menu page only names a row: what the row
// acts on was stored when the menu was asked for, so nothing a page puts
// into the menu can choose what the program opens.
#include <algorithm>
#include <array>

#include "app/app_impl.h"
#include "core/internal_urls.h"
#include "core/trace.h"
#include "data/data_store.h"
#include "settings/settings.h"
#include "ui/address_bar.h"

namespace tovra {

using json::Json;
using Impl = App::Impl;

namespace {

// The longest selection the menu shows and a search takes, in characters.
constexpr std::size_t kSelectionShown = 40;
constexpr std::size_t kSelectionSearched = 400;

const char* engine_name(std::string_view engine) {
  if (engine == "brave") return "Brave Search";
  if (engine == "startpage") return "Startpage";
  if (engine == "google") return "Google";
  return "DuckDuckGo";
}

// A link or image the program may open or keep for the user: a web
// address, never one of our pages (its query would be a command).
bool web_address(std::string_view url) {
  return url != "about:blank" && page_may_open(url) && !names_internal_origin(url);
}

std::string collapse_spaces(std::string_view text) {
  std::string out;
  bool space = false;
  for (char c : text) {
    const bool ws = c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\v';
    if (ws) {
      space = !out.empty();
      continue;
    }
    if (space) out += ' ';
    space = false;
    out += c;
  }
  return out;
}

struct ContextRow {
  std::string_view verb;
  void (*run)(Impl& a, Tab& tab, const event::ContextMenu& m);
};

void open_behind(Impl& a, Tab& tab, const std::string& url) {
  if (web_address(url)) a.tabs.open_child(url, tab.id, true);
}

void act(Tab& tab, PageAction action) {
  if (tab.webview) tab.webview->page_action(action);
}

constexpr ContextRow kContextRows[] = {
    {"newtab", [](Impl& a, Tab& t, const event::ContextMenu& m) { open_behind(a, t, m.link); }},
    {"private",
     [](Impl& a, Tab&, const event::ContextMenu& m) {
       if (web_address(m.link)) a.tabs.open_new_tab(m.link, true);
     }},
    {"bmlink",
     [](Impl& a, Tab& t, const event::ContextMenu& m) {
       // A second choice never removes it: only the editor does that.
       if (!t.is_private && web_address(m.link) && !a.d.data.is_bookmarked(m.link))
         a.d.data.toggle_bookmark(m.link, m.link_text.empty() ? m.link : utf8_prefix(m.link_text, 200));
     }},
    {"copylink", [](Impl&, Tab& t, const event::ContextMenu&) { act(t, PageAction::kCopyLink); }},
    {"savelink", [](Impl&, Tab& t, const event::ContextMenu&) { act(t, PageAction::kSaveLink); }},
    {"openimg", [](Impl& a, Tab& t, const event::ContextMenu& m) { open_behind(a, t, m.image); }},
    {"saveimg", [](Impl&, Tab& t, const event::ContextMenu&) { act(t, PageAction::kSaveImage); }},
    {"copyimg", [](Impl&, Tab& t, const event::ContextMenu&) { act(t, PageAction::kCopyImage); }},
    {"copyimgurl", [](Impl&, Tab& t, const event::ContextMenu&) { act(t, PageAction::kCopyImageAddress); }},
    {"copy", [](Impl&, Tab& t, const event::ContextMenu&) { act(t, PageAction::kCopy); }},
    {"cut", [](Impl&, Tab& t, const event::ContextMenu&) { act(t, PageAction::kCut); }},
    {"paste", [](Impl&, Tab& t, const event::ContextMenu&) { act(t, PageAction::kPaste); }},
    {"undo", [](Impl&, Tab& t, const event::ContextMenu&) { act(t, PageAction::kUndo); }},
    {"redo", [](Impl&, Tab& t, const event::ContextMenu&) { act(t, PageAction::kRedo); }},
    {"selall", [](Impl&, Tab& t, const event::ContextMenu&) { act(t, PageAction::kSelectAll); }},
    {"search",
     [](Impl& a, Tab& t, const event::ContextMenu& m) {
       const std::string text = utf8_prefix(collapse_spaces(m.selection), kSelectionSearched);
       if (text.empty()) return;
       a.tabs.open_child(search_url(a.d.settings.get().search, text), t.id, false);
     }},
    {"back", [](Impl& a, Tab&, const event::ContextMenu&) { a.pages.run_in_active("history.back()"); }},
    {"fwd", [](Impl& a, Tab&, const event::ContextMenu&) { a.pages.run_in_active("history.forward()"); }},
    {"reload", [](Impl& a, Tab& t, const event::ContextMenu&) { a.tabs.reload(t.id, false); }},
    {"savepage", [](Impl&, Tab& t, const event::ContextMenu&) { act(t, PageAction::kSavePage); }},
    {"print", [](Impl& a, Tab&, const event::ContextMenu&) { a.pages.print_active(); }},
    {"source", [](Impl& a, Tab&, const event::ContextMenu&) { a.pages.view_source(); }},
};

}  // namespace

void Impl::on_context_menu(const event::ContextMenu& m) {
  Tab* t = s.find_tab(m.tab_id);
  // Only the page in front is under the pointer; a late request is moot.
  if (!t || tabs.active_id() != m.tab_id) return;
  event::ContextMenu menu = m;
  if (!web_address(menu.link)) menu.link.clear();
  if (!web_address(menu.image)) menu.image.clear();
  const bool ours = is_internal(t->url);
  std::string q;
  if (!menu.link.empty()) q += "&l=1";
  if (!menu.image.empty()) q += "&i=1";
  if (menu.editable) q += "&e=1";
  const std::string shown = utf8_prefix(collapse_spaces(menu.selection), kSelectionShown);
  if (!shown.empty()) {
    q += "&s=" + form_urlencode(shown);
    if (shown.size() < collapse_spaces(menu.selection).size()) q += "&more=1";
    q += "&en=" + form_urlencode(engine_name(d.settings.get().search));
  }
  if (t->is_private) q += "&p=1";
  if (t->webview && t->webview->can_go_back()) q += "&b=1";
  if (t->webview && t->webview->can_go_forward()) q += "&f=1";
  // Our own pages have no source to show nor a page to keep.
  if (ours) q += "&o=1";
  popups.close();
  s.popup.anchor_x = m.x;
  s.popup.anchor_y = m.y;
  popups.open("ctx", 0, q);
  if (popups.kind() == "ctx") s.popup.context = std::move(menu);
}

void Impl::cmd_context_choice(const Json& m) {
  if (popups.kind() != "ctx" || !s.popup.context) return;
  const event::ContextMenu menu = *s.popup.context;
  scope.close_popup = true;
  Tab* t = s.find_tab(menu.tab_id);
  if (!t) return;
  const std::string v = msg_string(m, "v");
  for (const ContextRow& row : kContextRows) {
    if (row.verb != v) continue;
    trace("context menu: " + v);
    row.run(*this, *t, menu);
    return;
  }
}

void Impl::cmd_blocked_popup_choice(const Json& m) {
  if (popups.kind() != "popups") return;
  scope.close_popup = true;
  const std::string v = msg_string(m, "v");
  if (v == "open") tabs.open_blocked_popup(msg_u64(m, "i"));
  else if (v == "allow") tabs.allow_popups_on_active();
}

}  // namespace tovra
