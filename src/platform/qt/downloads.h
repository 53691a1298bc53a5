#pragma once
// The engine's downloads. Each one a content tab starts is saved under a
// safe name in a new file of the download folder, or refused when its page
// has already used its download without the user's hand; it is reported to
// the data store as it starts, progresses and ends, and can be cancelled by path.
#include <QObject>
#include <QPointer>
#include <map>
#include <memory>
#include <string>

#include "api/services.h"
#include "data/download_gate.h"

class QWebEngineDownloadRequest;
class QWidget;

namespace tovra::qt {

struct ShellContext;

// Thread: the loop (the GUI thread) only.
class Downloads final : public DownloadControl {
 public:
  explicit Downloads(ShellContext& ctx) : ctx_(ctx), reports_(std::make_unique<QObject>()) {}

  // Takes or refuses `d`, which a page of `tab` asked for, into `folder`.
  // `record` false (a private profile): nothing is reported and nothing can
  // cancel it here.
  void start(QWebEngineDownloadRequest* d, const QString& folder, std::uint64_t tab, bool record);

  // The user clicked or typed in `tab`, or in the toolbar while it shows.
  void user_acted(std::uint64_t tab) { gate_.user_acted(tab); }

  void cancel(const std::string& path) override;
  void pause(const std::string& path) override;
  void resume(const std::string& path) override;
  // Through a content tab of the persistent profile (the user's own click:
  // the tab's download gate lets it through).
  bool retry(const std::string& url) override;

  // Stops every report: the data store ends before the profiles do, whose
  // downloads may still finish while they are torn down.
  // REQUIRES: called before the data store goes away.
  void stop();

 private:
  void refuse(QWebEngineDownloadRequest* d, const std::string& path, bool record, const char* why);
  void report(QWebEngineDownloadRequest* d, const std::string& path);
  QWebEngineDownloadRequest* running(const std::string& path) const;

  ShellContext& ctx_;
  // The context of every report's connection; gone once stopped.
  std::unique_ptr<QObject> reports_;
  // Running recorded downloads by the path they were reported with.
  std::map<std::string, QPointer<QWebEngineDownloadRequest>> running_;
  DownloadGate gate_;
};

// Tells `downloads` of every click and key the user gives a content tab, or
// the toolbar or side panel (where addresses are typed and bookmarks
// opened) while a tab shows. `window` is the main window.
class DownloadGestures final : public QObject {
 public:
  DownloadGestures(Downloads& downloads, QWidget* window);
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  Downloads& downloads_;
  QWidget* window_;
};

}  // namespace tovra::qt
