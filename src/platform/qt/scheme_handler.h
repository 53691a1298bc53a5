#pragma once
#include <QByteArray>
#include <QString>
#include <QWebEngineUrlSchemeHandler>
#include <functional>
#include <map>
#include <string>

namespace tovra::qt {

struct SchemeReply {
  std::string content_type;
  std::string body;
};

// Registers the `tovra` scheme with the engine. Must run before the
// application object exists. Local: web pages cannot load, frame or navigate
// to it; secure: our pages are a secure context.
void register_tovra_scheme();

// Answers the `tovra` scheme from the page server. `serve` takes the program
// form of the address ("http://tovra.localhost/...").
class SchemeHandler final : public QWebEngineUrlSchemeHandler {
 public:
  using Serve = std::function<SchemeReply(const std::string& program_url)>;
  explicit SchemeHandler(Serve serve, QObject* parent = nullptr);
  void requestStarted(QWebEngineUrlRequestJob* job) override;
  // Refuses every later request. The engine outlives the program's state at
  // exit and its closing pages may still ask for a document; `serve` may
  // reach into that state, so it is dropped before the state goes.
  void stop() { serve_ = nullptr; }

  // A document the program hands over as text (the toolbar, the side
  // panel), served at `path` of our origin until replaced. Loading it from
  // an address of its own, rather than as text with our origin as its base,
  // gives it a real origin, which strict site isolation requires.
  void hand_over(const QString& path, QByteArray html) { handed_[path] = std::move(html); }

 private:
  Serve serve_;
  std::map<QString, QByteArray> handed_;
};

// True when a request for one of our documents may be answered: it was made
// by the program itself (no initiator) or by one of our own pages.
bool initiator_allowed(const std::string& initiator);

}  // namespace tovra::qt
