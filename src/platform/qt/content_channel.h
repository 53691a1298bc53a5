#pragma once
// The channel between the content script in each frame of a web page and the
// program. The engine's own channel reaches the top document only, so the
// script asks over a scheme of ours instead: from its isolated world, with
// this run's key in a header. A page's own scripts never see that key (not
// in an address, where the page's timing entries would show it), so they can
// neither ask nor answer in the script's stead, and what they could learn by
// trying is only public filter data anyway.
#include <QByteArray>
#include <QString>
#include <QWebEngineUrlSchemeHandler>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tovra::qt {

inline constexpr const char* kContentScheme = "tovra-cs";
// The script world of the content script: neither the page's, nor the one
// whose channel our own pages use.
inline constexpr quint32 kContentWorld = 3;

// Registers the scheme with the engine. Must run before the application
// object exists.
void register_content_scheme();

// Thread: the GUI thread (the engine calls the handler there).
class ContentChannel final : public QWebEngineUrlSchemeHandler {
 public:
  // The answer to a question (its query, the asking document's origin), or
  // nothing to refuse it.
  using Answer = std::function<std::optional<std::string>(std::string_view query, std::string_view origin)>;
  explicit ContentChannel(Answer answer, QObject* parent = nullptr);

  // The content script, with this run's key and address spliced in.
  const QString& script() const { return script_; }

  void requestStarted(QWebEngineUrlRequestJob* job) override;
  // Refuses every later request; `answer` may reach into state that ends first.
  void stop() { answer_ = nullptr; }

 private:
  Answer answer_;
  QByteArray key_;
  QString script_;
};

}  // namespace tovra::qt
