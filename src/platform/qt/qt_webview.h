#pragma once
#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineView>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/webview.h"
#include "platform/qt/collapse.h"
#include "platform/qt/shell_context.h"

namespace tovra::qt {

class Page;
class LinkBubble;

// Posts each text that a page hands to window.ipc, with the origin our
// isolated script saw, to its page.
class Bridge final : public QObject {
  Q_OBJECT
 public:
  explicit Bridge(Page* page);
  Q_INVOKABLE void post(const QString& origin, const QString& text);

 private:
  Page* page_;
};

// Per-page request hook: runs on the UI thread for every request of the page.
class Interceptor final : public QWebEngineUrlRequestInterceptor {
 public:
  explicit Interceptor(Page* page);
  void interceptRequest(QWebEngineUrlRequestInfo& info) override;

 private:
  Page* page_;
};

// One engine page with its kind and tab; every callback turns into an
// AppEvent posted through the loop's proxy, and none arrives once closed.
class Page final : public QWebEnginePage {
 public:
  Page(ShellContext& ctx, const WebviewOptions& options, QWebEngineProfile* profile, QObject* parent);
  ~Page() override;

  void on_message(const QString& origin, const QString& text);
  void on_request(QWebEngineUrlRequestInfo& info);
  void mark_closed() { closed_ = true; }
  bool closed() const { return closed_; }
  std::uint64_t tab_id() const { return options_.tab_id; }
  WebviewKind kind() const { return options_.kind; }
  bool is_private() const { return options_.is_private; }
  // The engine's address of the page as the program writes it.
  std::string program_url() const;
  // True when the page is one of ours right now.
  bool shows_our_page() const;
  void set_html_base(const QUrl& base) { html_base_ = base; }
  void load_program_url(const std::string& url);
  // The program's answer to a request this page posted; ignored when the
  // engine has dropped it meanwhile.
  void answer_permission(std::uint64_t request_id, bool allow);
  // The engine asks to download for this page; a tab that never showed a
  // page of its own was opened only for it.
  void download_requested();
  // The program's answer to the page's full-screen request, or the end of
  // one granted (false).
  void answer_fullscreen(bool on);
  // Keeps the page `req` opens (still the opener's window) until a tab takes
  // it over; returns its number, 0 when it could not be kept.
  std::uint64_t hold_opened_page(QWebEngineNewWindowRequest& req);
  // The page held for a tab becomes that tab's: from now on it reports as it.
  void adopt(const WebviewOptions& options);

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) override;
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int, const QString&) override {}

 private:
  void post(AppEvent e);
  // The address a load is reported with: the engine's, or the source view's.
  std::string address_of_load(const QUrl& loading) const;
  // The page a request belongs to, in the program's form: the first party the
  // engine names, else who asked; "" when neither is known.
  const std::string& first_party_of(const QWebEngineUrlRequestInfo& info);
  // The requesting frame's origin in the program's form; "" when none.
  const std::string& initiator_of(const QWebEngineUrlRequestInfo& info);
  void wire_signals();
  // The message channel's scripts, which stay inert in every document that
  // is not one of ours (no window.ipc, no channel client).
  void install_bridge();
  // A content tab has the engine's rights for local content (reach the
  // network, read local documents) only while it shows, or is about to
  // show, one of our pages.
  void set_local_rights(bool ours);
  void on_permission_requested(const QUrl& origin, Feature feature);
  void on_permission_cancelled(const QUrl& origin, Feature feature);

  ShellContext& ctx_;
  WebviewOptions options_;
  Interceptor interceptor_;
  QUrl html_base_;
  std::string last_done_url_;
  std::string asked_url_;  // the last address the program loaded, in its form
  // The first party of the last request in the program's form: a page's
  // requests name the same one, so the request hook (called for every
  // subresource) converts it once.
  QUrl first_party_url_;
  std::string first_party_;
  QUrl initiator_url_;  // the last request's, with its program form
  std::string initiator_;
  // Requests waiting for the user, by the number the program knows them by.
  // The engine settles every request of one origin and feature at once, so
  // each pair waits under one number.
  struct Asked {
    QUrl origin;
    Feature feature;
  };
  std::map<std::uint64_t, Asked> asked_;
  Collapser collapser_{*this};
  // The page's request to enter full screen, until the program answers.
  std::optional<QWebEngineFullScreenRequest> fullscreen_request_;
  bool fullscreen_ = false;  // granted and not left since
  bool closed_ = false;
  // Held for a tab not made yet: it reports nothing, and its first load is
  // judged once the tab exists.
  bool held_ = false;
  QUrl held_navigation_;
};

// Webview on a QWebEngineView placed in the main window.
class QtWebview final : public Webview {
 public:
  QtWebview(ShellContext& ctx, const WebviewOptions& options);
  ~QtWebview() override;

  void navigate(const std::string& url) override;
  void load_html(const std::string& html) override;
  void reload() override;
  void hard_reload() override;
  void run_script(const std::string& js) override;
  void set_bounds(const Rect& r) override;
  void set_visible(bool visible) override;
  void focus() override;
  void set_zoom(double factor) override;
  void set_background(std::uint32_t rgb) override;
  void set_muted(bool muted) override;
  bool playing_audio() const override;
  void suspend() override;
  void resume() override;
  void set_memory_low(bool low) override;
  int add_init_script(const std::string& js) override;
  void remove_init_script(int id) override;
  void open_devtools() override;
  void set_color_scheme(ColorScheme scheme) override;
  std::string current_url() const override;
  bool can_go_back() const override;
  bool can_go_forward() const override;
  std::string history_state() const override;
  bool restore_history(const std::string& state) override;
  bool find_text(const std::string& text, bool back, std::function<void(int, int)> done) override;
  void print() override;
  void page_action(PageAction action) override;
  void answer_permission(std::uint64_t request_id, bool allow) override;
  void set_page_fullscreen(bool on) override;
  void close() override;

  QWebEngineView* view() const { return view_; }

 private:
  void install_scripts();
  void show_context_menu(const QPoint& at);
  void set_scheme_script(const QString& mode);

  ShellContext& ctx_;
  WebviewOptions options_;
  QPointer<QWebEngineView> view_;
  Page* page_ = nullptr;  // child of view_
  QPointer<QWebEngineView> devtools_;
  QPointer<LinkBubble> link_bubble_;
  int next_script_id_ = 1;
  bool visible_ = true;
  // Our own documents (toolbar, side panel, popup) lose scripts run before
  // they have loaded; those wait here and run, in order, once it has.
  bool document_ready_ = false;
  std::vector<QString> pending_scripts_;
};

}  // namespace tovra::qt
