#include "platform/qt/downloads.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QWebEngineDownloadRequest>
#include <QWebEngineView>

#include "core/download_target.h"
#include "core/trace.h"
#include "data/data_store.h"
#include "platform/qt/engine_url.h"
#include "platform/qt/qt_webview.h"
#include "platform/qt/save_as.h"
#include "platform/qt/shell_context.h"

namespace tovra::qt {
namespace {

std::uint64_t bytes(qint64 n) { return n > 0 ? static_cast<std::uint64_t>(n) : 0; }

DownloadEnd end_of(QWebEngineDownloadRequest::DownloadState s) {
  switch (s) {
    case QWebEngineDownloadRequest::DownloadCompleted: return DownloadEnd::kDone;
    case QWebEngineDownloadRequest::DownloadCancelled: return DownloadEnd::kCancelled;
    default: return DownloadEnd::kFailed;
  }
}

std::string program_url_of(const QWebEngineDownloadRequest* d) {
  return to_program_url(d->url().toString(QUrl::FullyEncoded).toStdString());
}

}  // namespace

void Downloads::start(QWebEngineDownloadRequest* d, const QString& folder, std::uint64_t tab, bool record) {
  // The engine's own choice joins the server's name to the folder, so a
  // name like "../../.config/autostart/x.desktop" would leave it: only the
  // suggestion is used, made safe, in a file made here first.
  const std::string name = downloads::safe_file_name(d->suggestedFileName().toStdString());
  const std::string wanted = QDir(folder).filePath(QString::fromStdString(name)).toStdString();
  if (!gate_.allow(tab)) {
    refuse(d, wanted, record, "another download without the user");
    return;
  }
  std::string folder_name = folder.toStdString(), file_name = name;
  if (const SaveChoice c = choose_save_target(ctx_, tab, folder, name); c.asks) {
    if (!c.target) {
      d->cancel();  // the user changed their mind: nothing to report
      return;
    }
    folder_name = c.target->folder.toStdString();
    file_name = c.target->name;
  }
  auto path = downloads::reserve(folder_name, file_name);
  if (!path) {
    refuse(d, wanted, record, path.status().message().c_str());
    return;
  }
  const QFileInfo file(QString::fromStdString(*path));
  d->setDownloadDirectory(file.absolutePath());
  d->setDownloadFileName(file.fileName());
  d->accept();
  report(d, record ? *path : std::string());
}

void Downloads::refuse(QWebEngineDownloadRequest* d, const std::string& path, bool record, const char* why) {
  trace(std::string("download refused: ") + why);
  d->cancel();
  if (!record || !reports_) return;
  ctx_.data->add_download(program_url_of(d), path);
  ctx_.data->finish_download(path, "", DownloadEnd::kBlocked, 0);
}

void Downloads::report(QWebEngineDownloadRequest* d, const std::string& path) {
  const std::string file = QDir(d->downloadDirectory()).filePath(d->downloadFileName()).toStdString();
  // Whoever asked, the end leaves plain data or nothing.
  QObject::connect(d, &QWebEngineDownloadRequest::isFinishedChanged, d, [d, file] {
    if (!d->isFinished()) return;
    if (d->state() == QWebEngineDownloadRequest::DownloadCompleted)
      downloads::make_plain(file).ignore_error();  // the file is gone or not ours: nothing to drop
    else
      downloads::release(file);
  });
  if (path.empty() || !reports_) return;
  running_[path] = d;
  ctx_.data->add_download(program_url_of(d), path);
  auto progress = [this, d, path] {
    ctx_.data->download_progress(path, bytes(d->receivedBytes()), bytes(d->totalBytes()));
  };
  QObject::connect(d, &QWebEngineDownloadRequest::receivedBytesChanged, reports_.get(), progress);
  QObject::connect(d, &QWebEngineDownloadRequest::totalBytesChanged, reports_.get(), progress);
  QObject::connect(d, &QWebEngineDownloadRequest::isPausedChanged, reports_.get(),
                   [this, d, path] { ctx_.data->download_paused(path, d->isPaused()); });
  QObject::connect(d, &QWebEngineDownloadRequest::isFinishedChanged, reports_.get(), [this, d, path, file] {
    if (!d->isFinished()) return;
    running_.erase(path);
    ctx_.data->finish_download(path, file, end_of(d->state()), bytes(d->receivedBytes()));
  });
}

void Downloads::stop() {
  reports_.reset();
  running_.clear();
}

QWebEngineDownloadRequest* Downloads::running(const std::string& path) const {
  auto it = running_.find(path);
  return it == running_.end() ? nullptr : it->second.data();
}

void Downloads::cancel(const std::string& path) {
  if (auto* d = running(path)) d->cancel();  // the finish above reports it
}

void Downloads::pause(const std::string& path) {
  if (auto* d = running(path); d && !d->isPaused()) {
    trace("download paused");
    d->pause();
  }
}

void Downloads::resume(const std::string& path) {
  if (auto* d = running(path); d && d->isPaused()) {
    trace("download resumed");
    d->resume();
  }
}

bool Downloads::retry(const std::string& url) {
  if (!ctx_.host) return false;
  // The visible tab first: it is where the user is.
  Page* through = nullptr;
  for (auto* view : ctx_.host->findChildren<QWebEngineView*>()) {
    auto* p = dynamic_cast<Page*>(view->page());
    if (!p || p->closed() || p->kind() != WebviewKind::kContent || p->is_private()) continue;
    if (!through || view->isVisible()) through = p;
  }
  if (!through) return false;
  gate_.user_acted(through->tab_id());
  through->download(QUrl(QString::fromStdString(url)));
  return true;
}

DownloadGestures::DownloadGestures(Downloads& downloads, QWidget* window)
    : downloads_(downloads), window_(window) {}

bool DownloadGestures::eventFilter(QObject* watched, QEvent* e) {
  const auto type = e->type();
  if (type != QEvent::MouseButtonPress && type != QEvent::KeyPress && type != QEvent::TouchBegin) return false;
  QWebEngineView* view = nullptr;
  for (QObject* o = watched; o && !view; o = o->parent()) view = qobject_cast<QWebEngineView*>(o);
  auto* page = view ? dynamic_cast<Page*>(view->page()) : nullptr;
  if (!page || view->window() != window_) return false;
  switch (page->kind()) {
    case WebviewKind::kContent: downloads_.user_acted(page->tab_id()); break;
    case WebviewKind::kToolbar:
    case WebviewKind::kSidePanel:
      for (auto* tab : window_->findChildren<QWebEngineView*>()) {
        auto* p = dynamic_cast<Page*>(tab->page());
        if (p && p->kind() == WebviewKind::kContent && tab->isVisible()) downloads_.user_acted(p->tab_id());
      }
      break;
    case WebviewKind::kPopup: break;
  }
  return false;
}

}  // namespace tovra::qt
