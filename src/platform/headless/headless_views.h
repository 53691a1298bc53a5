#pragma once
// Webviews, a window and a desktop with no toolkit behind them. A content
// webview "loads" an address at once: it asks the program's page policy, as
// a real one would before a navigation starts, then reports the navigation's
// start, a title (the address) and its end through the loop. It makes no
// requests of its own, so the policy hears only of navigations and closing.
#include <memory>
#include <string>

#include "api/events.h"
#include "api/page_policy.h"
#include "api/services.h"
#include "api/webview.h"

namespace tovra::headless {

class HeadlessWebview final : public Webview {
 public:
  // `policy` null: a toolbar, panel or popup, which only remembers its address.
  HeadlessWebview(EventProxy& proxy, PagePolicy* policy, std::uint64_t tab_id, bool is_private)
      : proxy_(proxy), policy_(policy), tab_id_(tab_id), is_private_(is_private) {}
  ~HeadlessWebview() override { close(); }
  void navigate(const std::string& url) override {
    if (!policy_) {
      url_ = url;
      return;
    }
    const NavigationDecision d = policy_->navigation(tab_id_, url, is_private_);
    if (!d.proceed) {
      if (!d.redirect.empty()) proxy_.post(AppEvent::navigate_tab(tab_id_, d.redirect));
      return;
    }
    url_ = url;
    proxy_.post(AppEvent::navigation(tab_id_, url, true));
    proxy_.post(AppEvent::title_changed(tab_id_, url));
    proxy_.post(AppEvent::navigation(tab_id_, url, false));
  }
  void load_html(const std::string&) override {}
  void reload() override { navigate(url_); }
  void hard_reload() override { navigate(url_); }
  void run_script(const std::string&) override {}
  void set_bounds(const Rect&) override {}
  void set_visible(bool) override {}
  void focus() override {}
  void set_zoom(double) override {}
  void set_background(std::uint32_t) override {}
  void set_muted(bool) override {}
  bool playing_audio() const override { return false; }
  void suspend() override {}
  void resume() override {}
  void set_memory_low(bool) override {}
  int add_init_script(const std::string&) override { return ++scripts_; }
  void remove_init_script(int) override {}
  void open_devtools() override {}
  void set_color_scheme(ColorScheme) override {}
  std::string current_url() const override { return url_; }
  void print() override {}
  void close() override {
    if (policy_) policy_->webview_closed(tab_id_);
    policy_ = nullptr;
  }

 private:
  EventProxy& proxy_;
  PagePolicy* policy_;  // null once closed
  const std::uint64_t tab_id_;
  const bool is_private_;
  std::string url_;
  int scripts_ = 0;
};

class HeadlessWebviews final : public WebviewFactory {
 public:
  explicit HeadlessWebviews(EventProxy& proxy) : proxy_(proxy) {}
  // REQUIRES: set before the first webview is made; outlives every webview.
  void set_policy(PagePolicy& policy) { policy_ = &policy; }
  std::unique_ptr<Webview> create(const WebviewOptions& o) override {
    const bool content = o.kind == WebviewKind::kContent;
    return std::make_unique<HeadlessWebview>(proxy_, content ? policy_ : nullptr, content ? o.tab_id : 0,
                                             o.is_private);
  }

 private:
  EventProxy& proxy_;
  PagePolicy* policy_ = nullptr;
};

class HeadlessWindow final : public Window {
 public:
  void minimize() override {}
  void toggle_maximize() override { maximized_ = !maximized_; }
  void start_drag() override {}
  void set_fullscreen(bool on) override { fullscreen_ = on; }
  bool fullscreen() const override { return fullscreen_; }
  bool maximized() const override { return maximized_; }
  bool minimized() const override { return false; }
  int client_width() const override { return 1280; }
  int client_height() const override { return 800; }
  double scale() const override { return 1.0; }
  void raise() override {}
  void close() override {}

 private:
  bool fullscreen_ = false, maximized_ = false;
};

class HeadlessDesktop final : public Desktop {
 public:
  void show_in_folder(const std::string&) override {}
  std::string pick_file() override { return {}; }
  std::string pick_folder() override { return {}; }
};

// Headless webviews never download, so there is nothing to cancel.
class HeadlessDownloads final : public DownloadControl {
 public:
  void cancel(const std::string&) override {}
};

// Nor keep site data of their own.
class HeadlessSiteData final : public SiteDataControl {
 public:
  void clear_cookies(std::int64_t) override {}
  void clear_cache() override {}
};

}  // namespace tovra::headless
