#include "platform/qt/collapse.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineScript>

namespace tovra::qt {
namespace {

// Compares each candidate element's resolved address with the blocked ones.
constexpr const char* kCollapse = R"((function (urls) {
  const gone = new Set(urls);
  for (const el of document.querySelectorAll('img,iframe,frame,embed,object,input[type=image]')) {
    const u = el.currentSrc || el.src || el.data || '';
    if (gone.has(u)) el.style.setProperty('display', 'none', 'important');
  }
}))";

// A world apart from the page's and from our own pages' channel.
constexpr quint32 kCollapseWorld = QWebEngineScript::UserWorld + 1;

}  // namespace

void Collapser::blocked(const QUrl& url) {
  // A page that loads thousands of blocked images sends no more than it needs.
  if (pending_.size() >= 512) return;
  pending_.append(url.toString(QUrl::FullyEncoded));
  if (scheduled_) return;
  scheduled_ = true;
  QTimer::singleShot(0, this, [this] { flush(); });
}

void Collapser::flush() {
  scheduled_ = false;
  if (pending_.isEmpty()) return;
  const QString urls = QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(pending_)).toJson(QJsonDocument::Compact));
  pending_.clear();
  page_.runJavaScript(QString::fromLatin1(kCollapse) + QLatin1Char('(') + urls + QLatin1Char(')'), kCollapseWorld);
}

}  // namespace tovra::qt
