#pragma once
// Takes away the boxes of elements whose resource was blocked (an image, a
// frame, an embedded object), so the page closes up where the ad was
// instead of showing a broken image or an error page. The addresses of one
// burst of blocks go to the page together, run in a script world of our own
// that page scripts cannot reach; only the top document's elements are
// reached (this engine runs our scripts in the main frame only).
// Thread: the GUI thread (the engine's request interceptor runs there).
#include <QObject>
#include <QStringList>
#include <QUrl>

class QWebEnginePage;

namespace tovra::qt {

class Collapser final : public QObject {
 public:
  explicit Collapser(QWebEnginePage& page) : QObject(nullptr), page_(page) {}
  // `url` was refused for an element that has a box of its own.
  void blocked(const QUrl& url);
  // A new page starts: what was blocked for the old one is forgotten.
  void new_document();
  // Sends every address blocked for this page once more. A burst sent while
  // the engine was still putting the new document in place may have reached
  // the old one; at the end of the load the new one is certainly there.
  void again();

 private:
  void send(const QStringList& urls);
  QWebEnginePage& page_;
  QStringList pending_;
  QStringList sent_;  // for this page, kept for again()
  bool scheduled_ = false;
};

}  // namespace tovra::qt
