#pragma once
// End-to-end harness: a private X server, a loopback HTTP server and the real
// browser binary in a throw-away data directory.
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/session.h"
#include "data/data_store.h"
#include "e2e/http_server.h"

namespace tovra::e2e {

// A fresh directory under $TOVRA_TEST_TMP (or /tmp), removed at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }
  std::string sub(const std::string& name) const;  // made when missing

 private:
  std::string path_;
};

// Xvfb on a display of its own choosing.
class XServer {
 public:
  XServer(int width = 1280, int height = 800);
  ~XServer();
  bool ok() const { return display_ >= 0; }
  std::string display() const { return ":" + std::to_string(display_); }
  // The whole screen as PNG into `path`; false on failure.
  bool screenshot(const std::string& path) const;

 private:
  pid_t pid_ = -1;
  int display_ = -1;
};

// "RRGGBB" (upper case) of one pixel of a PNG, "" on failure.
std::string pixel(const std::string& png, int x, int y);

// Takes screenshots into `shot` until the pixel at (x, y) is `colour`;
// false when it is not within `timeout`. The engine drops input to a page
// until its first frame is shown, so tests that click or type into a page
// wait for it here rather than for a fixed time.
bool wait_pixel(const XServer& x, const std::string& shot, int px, int py, const std::string& colour,
                std::chrono::milliseconds timeout);

// A signature of a rectangle of a PNG (equal pictures, equal text), "" on failure.
std::string region_signature(const std::string& png, int x, int y, int w, int h);

// One run of the browser.
class Browser {
 public:
  // `env` adds to (or replaces in) the harness's own environment.
  Browser(const XServer& x, const TempDir& dir, std::map<std::string, std::string> env,
          std::vector<std::string> args = {});
  ~Browser();
  const std::string& data_dir() const { return data_dir_; }
  std::string trace_path() const;
  // Trace messages (without the millisecond prefix), in order.
  std::vector<std::string> trace() const;
  // The same, one per line, for failure messages.
  std::string trace_text() const;
  // Waits until some trace line satisfies `pred`; false after `timeout`.
  bool wait_trace(const std::function<bool(const std::string&)>& pred,
                  std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;
  bool wait_trace_line(const std::string& exact,
                       std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;
  // Waits for the process to end; its exit code, nothing on timeout or a signal.
  std::optional<int> wait_exit(std::chrono::milliseconds timeout = std::chrono::seconds(30));
  bool running();
  pid_t pid() const { return pid_; }
  std::string output() const;  // stdout and stderr

 private:
  pid_t pid_ = -1;
  std::string data_dir_;
  std::string tmp_dir_;
  std::string log_path_;
  bool reaped_ = false;
};

// Helpers over the browser's files, through the program's own readers.
std::optional<std::string> read_data_file(const TempDir& dir, const std::string& data_dir,
                                          const std::string& name);

// The saved session and history of a browser's data directory.
std::optional<Session> session_of(const TempDir& dir, const Browser& b);
std::optional<std::vector<Visit>> history_of(const TempDir& dir, const Browser& b);
// The session's tab addresses, in order.
std::vector<std::string> tab_urls(const Session& s);
// Whether the history holds a visit of `url` (with `title`, when given).
bool visited(const std::vector<Visit>& h, const std::string& url, const std::string& title = "");

// A page whose whole body is one colour, with a title.
std::string solid_page(const std::string& title, const std::string& css_colour,
                       const std::string& extra_script = "");

// A data folder (dir.sub("data")) with blocking on and a lists folder whose
// one list holds `rules` (padded past the size a downloaded list must have)
// and, when given, `resources` as the stand-in and scriptlet resources.
void prepare_lists(const TempDir& dir, const std::string& rules, const std::string& resources = "");

// Writes `json` as the settings file of the data folder (dir.sub("data")).
void write_settings(const TempDir& dir, const std::string& json);



// How many different colours a rectangle of a PNG holds (ImageMagick); 0 on
// failure. Text gives many (anti-aliasing), an empty view one.
int colours(const std::string& png, int x, int y, int w, int h);

// Where a screenshot goes: $TOVRA_TEST_TMP, which outlives the test's
// directory so a person can look at it, else the directory itself.
std::string shot_path(const TempDir& dir, const std::string& name);

// Polls `cond` every 100 ms until it holds or `timeout` passes.
bool eventually(const std::function<bool()>& cond, std::chrono::milliseconds timeout);

}  // namespace tovra::e2e
