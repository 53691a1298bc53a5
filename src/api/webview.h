#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace tovra {

struct Rect {
  int x = 0, y = 0, width = 1, height = 1;
  bool operator==(const Rect&) const = default;
};

enum class ColorScheme { kAuto, kLight, kDark };

// The scheme the "theme" setting asks for: "dark", "light", and anything
// else ("auto") follows the system.
inline ColorScheme color_scheme_for_theme(std::string_view theme) {
  if (theme == "dark") return ColorScheme::kDark;
  if (theme == "light") return ColorScheme::kLight;
  return ColorScheme::kAuto;
}

// Whether `scheme` shows dark; kAuto shows what the system does.
constexpr bool shows_dark(ColorScheme scheme, bool system_dark) {
  return scheme == ColorScheme::kDark || (scheme == ColorScheme::kAuto && system_dark);
}

// What the page's own context menu offered, done on what its latest menu
// was asked for (the link, image or selection under the pointer then).
enum class PageAction {
  kUndo, kRedo, kCut, kCopy, kPaste, kSelectAll,
  kCopyLink, kSaveLink, kCopyImage, kCopyImageAddress, kSaveImage, kSavePage,
};

// One webview, as the program uses it. Every call runs on the main thread and
// a failure is dropped. URLs are the program's form ("http://tovra.localhost/..."
// for internal pages); a backend translates to and from its engine's own.
class Webview {
 public:
  virtual ~Webview() = default;
  virtual void navigate(const std::string& url) = 0;
  virtual void load_html(const std::string& html) = 0;  // toolbar and side panel documents
  virtual void reload() = 0;
  virtual void hard_reload() = 0;                        // reload ignoring the cache
  virtual void run_script(const std::string& js) = 0;    // result never read
  virtual void set_bounds(const Rect& r) = 0;
  virtual void set_visible(bool visible) = 0;
  virtual void focus() = 0;
  virtual void set_zoom(double factor) = 0;
  virtual void set_background(std::uint32_t rgb) = 0;    // 0xRRGGBB
  virtual void set_muted(bool muted) = 0;
  virtual bool playing_audio() const = 0;
  virtual void suspend() = 0;                            // freeze (hidden first)
  virtual void resume() = 0;
  virtual void set_memory_low(bool low) = 0;             // memory target in background
  virtual int add_init_script(const std::string& js) = 0;  // id for removal
  virtual void remove_init_script(int id) = 0;
  virtual void open_devtools() = 0;
  virtual void set_color_scheme(ColorScheme scheme) = 0;
  virtual std::string current_url() const = 0;
  // Whether the page's own history has somewhere to go; a backend that cannot
  // tell says yes, so the buttons stay usable.
  virtual bool can_go_back() const { return true; }
  virtual bool can_go_forward() const { return true; }
  // Finds `text` in the page, case-insensitive, forward or back from the
  // current match (a new text starts from the top, or from the selection),
  // and calls `done(active, total)` on the main thread when the matches are
  // counted (0, 0 for none). An empty text clears the highlight. False when
  // the backend cannot search this way; the caller falls back to a script.
  virtual bool find_text(const std::string& text, bool back, std::function<void(int, int)> done) {
    (void)text, (void)back, (void)done;
    return false;
  }
  virtual void print() = 0;
  // The page's back and forward list, with each entry's scroll position and
  // form state, as text the backend alone reads ("" when it keeps none).
  virtual std::string history_state() const { return {}; }
  // Loads a list kept by history_state: the page shows its current entry.
  // False, with nothing changed, when the text is not one this backend
  // accepts (damaged, too large, an entry it would not load); the caller
  // then loads the plain address.
  virtual bool restore_history(const std::string& state) {
    (void)state;
    return false;
  }
  // A backend without the action does nothing; the program offers only
  // what every shell it runs in has.
  virtual void page_action(PageAction action) { (void)action; }
  // Settles a permission request this webview posted (PermissionRequest);
  // an id it does not know, or one already settled, is ignored. A backend
  // that posts no requests has nothing to settle.
  virtual void answer_permission(std::uint64_t request_id, bool allow) { (void)request_id, (void)allow; }
  // The program's answer to the page's own full-screen request: true lets its
  // element fill the view, false refuses it or ends one granted before. A
  // backend whose pages cannot ask has nothing to do.
  virtual void set_page_fullscreen(bool on) { (void)on; }
  // Closes the webview; no callback arrives afterwards.
  virtual void close() = 0;
};

// What the loop asks of the host window.
class Window {
 public:
  virtual ~Window() = default;
  virtual void minimize() = 0;
  virtual void toggle_maximize() = 0;
  virtual void start_drag() = 0;
  virtual void set_fullscreen(bool on) = 0;
  virtual bool fullscreen() const = 0;
  virtual bool maximized() const = 0;
  virtual bool minimized() const = 0;
  virtual int client_width() const = 0;   // logical pixels
  virtual int client_height() const = 0;  // logical pixels
  virtual double scale() const = 0;
  virtual void raise() = 0;
  virtual void close() = 0;
};

enum class WebviewKind { kToolbar, kSidePanel, kContent, kPopup };

struct WebviewOptions {
  WebviewKind kind = WebviewKind::kContent;
  std::uint64_t tab_id = 0;   // for content webviews: events carry it
  bool is_private = false;
  Rect bounds;
  std::uint32_t background = 0xFFFFFF;
  ColorScheme scheme = ColorScheme::kAuto;
  // Content: the page the backend already holds for this tab (OpenUrl::adopt),
  // loaded by its opener; the webview shows it instead of a page of its own.
  std::uint64_t adopt = 0;
};

// Creates webviews inside the window. The backend wires each webview's
// callbacks to AppEvents through the loop's proxy. The handler itself loads
// the toolbar documents (load_html), navigates content and popup webviews,
// and adds the key script and the side panel's init script; a backend adds
// none of these on its own.
class WebviewFactory {
 public:
  virtual ~WebviewFactory() = default;
  // Nothing on failure.
  virtual std::unique_ptr<Webview> create(const WebviewOptions& options) = 0;
};

// Platform services the handler calls that are neither window nor webview.
class Desktop {
 public:
  virtual ~Desktop() = default;
  virtual void show_in_folder(const std::string& file_path) = 0;
  // Opens the file in the desktop's default application for its type; the
  // path is handed over as one argument, never as part of a command line.
  virtual void open_file(const std::string& file_path) { (void)file_path; }
  // The system pickers; the empty string when cancelled.
  virtual std::string pick_file() = 0;
  virtual std::string pick_folder() = 0;
  // The system's save picker, offering `suggested_name` in the home folder;
  // the path as chosen (a link there not resolved), "" when cancelled or
  // when there is no picker.
  virtual std::string pick_save_file(const std::string& suggested_name) {
    (void)suggested_name;
    return {};
  }
};

}  // namespace tovra
