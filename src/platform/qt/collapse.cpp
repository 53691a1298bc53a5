#include "platform/qt/collapse.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineScript>

namespace tovra::qt {
namespace {

// Hides the elements whose resolved address was blocked: those present now,
// and those that report their failure later (the engine may refuse a
// request its preload scanner made before the element itself exists). The
// set and the listeners live in our own script world, once per document.
constexpr const char* kCollapse = R"((function (urls) {
  const g = window.__tvGone || (window.__tvGone = (function () {
    const gone = new Set();
    const sel = 'img,iframe,frame,embed,object,input[type=image]';
    const check = (el) => {
      if (!(el instanceof Element) || !el.matches(sel)) return;
      const u = el.currentSrc || el.src || el.data || '';
      if (gone.has(u)) el.style.setProperty('display', 'none', 'important');
    };
    document.addEventListener('error', (e) => check(e.target), true);
    document.addEventListener('load', (e) => check(e.target), true);
    return { add(list) { for (const u of list) gone.add(u); document.querySelectorAll(sel).forEach(check); } };
  })());
  g.add(urls);
}))";

// A world apart from the page's and from our own pages' channel.
constexpr quint32 kCollapseWorld = QWebEngineScript::UserWorld + 1;

}  // namespace

void Collapser::blocked(const QUrl& url) {
  // A page that loads thousands of blocked images sends no more than it needs.
  if (sent_.size() + pending_.size() >= 512) return;
  pending_.append(url.toString(QUrl::FullyEncoded));
  if (scheduled_) return;
  scheduled_ = true;
  QTimer::singleShot(0, this, [this] {
    scheduled_ = false;
    send(pending_);
    sent_.append(pending_);
    pending_.clear();
  });
}

void Collapser::new_document() {
  sent_.clear();
  pending_.clear();
}

void Collapser::again() { send(sent_); }

void Collapser::send(const QStringList& urls) {
  if (urls.isEmpty()) return;
  const QString list = QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(urls)).toJson(QJsonDocument::Compact));
  page_.runJavaScript(QString::fromLatin1(kCollapse) + QLatin1Char('(') + list + QLatin1Char(')'), kCollapseWorld);
}

}  // namespace tovra::qt
