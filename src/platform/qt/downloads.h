#pragma once
// The engine's downloads: each one the engine starts is accepted, reported to
// the hooks as it starts, progresses and ends, and can be cancelled by path.
#include <QPointer>
#include <map>
#include <string>

#include "api/services.h"

class QWebEngineDownloadRequest;

namespace tovra::qt {

struct ShellContext;

// Thread: the loop (the GUI thread) only.
class Downloads final : public DownloadControl {
 public:
  explicit Downloads(ShellContext& ctx) : ctx_(ctx) {}

  // Accepts `d` into the profile's download folder. `record` false (a
  // private profile): nothing is reported and nothing can cancel it here.
  void start(QWebEngineDownloadRequest* d, bool record);

  void cancel(const std::string& path) override;

 private:
  ShellContext& ctx_;
  // Running recorded downloads by the path they were reported with.
  std::map<std::string, QPointer<QWebEngineDownloadRequest>> running_;
};

}  // namespace tovra::qt
