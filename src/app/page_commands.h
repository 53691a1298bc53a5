#pragma once
// Commands on the page in the active tab (find, zoom, print, history moves,
// its source, its bookmark), files the user picks or we downloaded, the
// extensions, and the test hooks' scripts.
// Owns: nothing of AppState but the active tab's zoom; it acts through the
// tab strip and the popups.
// Thread: the loop only.
#include <string>

#include "app/app.h"

namespace tovra {

class PopupController;
struct Tab;
struct Bookmark;
class TabStrip;
class Webview;

// Ends a search in the page: its highlights, scrollbar marks and the match
// left selected go.
void stop_finding(Webview& view);

class PageCommands {
 public:
  PageCommands(AppDeps& d, AppState& s, TabStrip& tabs, PopupController& popups)
      : d_(d), s_(s), tabs_(tabs), popups_(popups) {}

  void run_in_active(const std::string& js);
  // a: +1 in, -1 out, 0 back to 100 %. `menu_only`: only the menu shows the figure.
  void zoom(int a, bool menu_only);
  // A tab that is not private shows each site at the zoom last chosen there;
  // a private tab keeps its own zoom and tells the store nothing.
  void apply_site_zoom(Tab& t);
  void find(const std::string& text, bool back);
  // Bookmarks the page (never removes it) and opens the editor on it.
  void bookmark_active();
  // The editor on the bookmark of `url` (a bar item's Edit).
  void open_bookmark_editor(const std::string& url);
  // The editor's answer: Done (name, folder) or Remove.
  void edit_bookmark(const std::string& url, const std::string& name, std::uint64_t folder, bool remove);
  void view_source();
  // The print preview of the active tab's page (an internal page too).
  void print_active();
  void open_file();
  // Only files this browser downloaded, and only downloads still running.
  void show_file(const std::string& path);
  void cancel_download(const std::string& path);
  void load_extensions();
  void add_extension();
  void remove_extension(const std::string& folder);
  void test_js(const std::string& script);

 private:
  void open_editor(const Bookmark& b, bool fresh);
  AppDeps& d_;
  AppState& s_;
  TabStrip& tabs_;
  PopupController& popups_;
};

}  // namespace tovra
