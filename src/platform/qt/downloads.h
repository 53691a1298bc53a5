#pragma once
// The engine's downloads: each one the engine starts is accepted, reported to
// the hooks as it starts, progresses and ends, and can be cancelled by path.
#include <QObject>
#include <QPointer>
#include <map>
#include <memory>
#include <string>

#include "api/services.h"

class QWebEngineDownloadRequest;

namespace tovra::qt {

struct ShellContext;

// Thread: the loop (the GUI thread) only.
class Downloads final : public DownloadControl {
 public:
  explicit Downloads(ShellContext& ctx) : ctx_(ctx), reports_(std::make_unique<QObject>()) {}

  // Accepts `d` into the profile's download folder. `record` false (a
  // private profile): nothing is reported and nothing can cancel it here.
  void start(QWebEngineDownloadRequest* d, bool record);

  void cancel(const std::string& path) override;

  // Stops every report: the hooks and the store behind them end before the
  // profiles do, whose downloads may still finish while they are torn down.
  // REQUIRES: called before the hooks go away.
  void stop();

 private:
  ShellContext& ctx_;
  // The context of every report's connection; gone once stopped.
  std::unique_ptr<QObject> reports_;
  // Running recorded downloads by the path they were reported with.
  std::map<std::string, QPointer<QWebEngineDownloadRequest>> running_;
};

}  // namespace tovra::qt
