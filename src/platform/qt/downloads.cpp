#include "platform/qt/downloads.h"

#include <QDir>
#include <QWebEngineDownloadRequest>

#include "platform/qt/engine_url.h"
#include "platform/qt/shell_context.h"

namespace tovra::qt {
namespace {

std::string download_path(const QWebEngineDownloadRequest* d) {
  return QDir(d->downloadDirectory()).filePath(d->downloadFileName()).toStdString();
}

std::uint64_t bytes(qint64 n) { return n > 0 ? static_cast<std::uint64_t>(n) : 0; }

DownloadEnd end_of(QWebEngineDownloadRequest::DownloadState s) {
  switch (s) {
    case QWebEngineDownloadRequest::DownloadCompleted: return DownloadEnd::kDone;
    case QWebEngineDownloadRequest::DownloadCancelled: return DownloadEnd::kCancelled;
    default: return DownloadEnd::kFailed;
  }
}

}  // namespace

void Downloads::start(QWebEngineDownloadRequest* d, bool record) {
  d->accept();
  if (!record || !reports_) return;
  const std::string path = download_path(d);
  running_[path] = d;
  ctx_.hooks->download_started(to_program_url(d->url().toString(QUrl::FullyEncoded).toStdString()), path);
  auto progress = [this, d, path] {
    ctx_.hooks->download_progress(path, bytes(d->receivedBytes()), bytes(d->totalBytes()));
  };
  QObject::connect(d, &QWebEngineDownloadRequest::receivedBytesChanged, reports_.get(), progress);
  QObject::connect(d, &QWebEngineDownloadRequest::totalBytesChanged, reports_.get(), progress);
  QObject::connect(d, &QWebEngineDownloadRequest::isFinishedChanged, reports_.get(), [this, d, path] {
    if (!d->isFinished()) return;
    running_.erase(path);
    ctx_.hooks->download_finished(path, download_path(d), end_of(d->state()), bytes(d->receivedBytes()));
  });
}

void Downloads::stop() {
  reports_.reset();
  running_.clear();
}

void Downloads::cancel(const std::string& path) {
  auto it = running_.find(path);
  if (it == running_.end() || it->second.isNull()) return;
  it->second->cancel();  // the finish above reports it
}

}  // namespace tovra::qt
