#include "platform/qt/profiles.h"

#include <QDir>
#include <QStandardPaths>
#include <QWebEngineCookieStore>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>

#include "core/files.h"
#include "platform/qt/downloads.h"
#include "platform/qt/qt_webview.h"
#include "platform/qt/scheme_handler.h"
#include "platform/qt/content_channel.h"
#include "platform/qt/password_channel.h"
#include "platform/qt/stand_ins.h"

namespace tovra::qt {
namespace {

}  // namespace

QWebEngineProfile* make_profile(QObject* owner, const std::string& storage_dir, SchemeHandler* scheme,
                                bool block_third_party_cookies, ShellContext& ctx) {
  QWebEngineProfile* p = nullptr;
  if (storage_dir.empty()) {
    p = new QWebEngineProfile(owner);
  } else {
    files::make_dirs(storage_dir);
    p = new QWebEngineProfile(QStringLiteral("tovra"), owner);
    p->setPersistentStoragePath(QString::fromStdString(storage_dir));
    p->setCachePath(QString::fromStdString(files::join(storage_dir, "cache")));
  }
  p->installUrlSchemeHandler("tovra", scheme);
  if (ctx.stand_ins) p->installUrlSchemeHandler(kStandInScheme, ctx.stand_ins);
  if (ctx.content) p->installUrlSchemeHandler(kContentScheme, ctx.content);
  // Off the record, nothing about passwords can even be asked.
  if (ctx.passwords && !p->isOffTheRecord()) p->installUrlSchemeHandler(kPasswordScheme, ctx.passwords);
  const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
  if (!downloads.isEmpty()) {
    QDir().mkpath(downloads);
    p->setDownloadPath(downloads);
  }
  if (block_third_party_cookies) {
    p->cookieStore()->setCookieFilter(
        [](const QWebEngineCookieStore::FilterRequest& r) { return !r.thirdParty; });
  }
  const bool record = !p->isOffTheRecord();
  QObject::connect(p, &QWebEngineProfile::downloadRequested, p, [&ctx, p, record](QWebEngineDownloadRequest* d) {
    // Only content tabs download; our own pages and the toolbar never do.
    auto* page = dynamic_cast<Page*>(d->page());
    if (!page || page->kind() != WebviewKind::kContent) {
      d->cancel();
      return;
    }
    page->download_requested();
    ctx.downloads->start(d, p->downloadPath(), page->tab_id(), record);
  });
  return p;
}

}  // namespace tovra::qt
