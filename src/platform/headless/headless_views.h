#pragma once
// Webviews, a window and a desktop with no toolkit behind them. A content
// webview "loads" an address at once: it reports the navigation's start, a
// title (the address) and its end through the loop, as a real one would.
#include <memory>
#include <string>

#include "api/events.h"
#include "api/services.h"
#include "api/webview.h"

namespace tovra::headless {

class HeadlessWebview final : public Webview {
 public:
  HeadlessWebview(EventProxy& proxy, std::uint64_t tab_id) : proxy_(proxy), tab_id_(tab_id) {}
  void navigate(const std::string& url) override {
    url_ = url;
    if (tab_id_ == 0) return;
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
  void close() override {}

 private:
  EventProxy& proxy_;
  const std::uint64_t tab_id_;
  std::string url_;
  int scripts_ = 0;
};

class HeadlessWebviews final : public WebviewFactory {
 public:
  explicit HeadlessWebviews(EventProxy& proxy) : proxy_(proxy) {}
  std::unique_ptr<Webview> create(const WebviewOptions& o) override {
    return std::make_unique<HeadlessWebview>(proxy_, o.kind == WebviewKind::kContent ? o.tab_id : 0);
  }

 private:
  EventProxy& proxy_;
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

}  // namespace tovra::headless
