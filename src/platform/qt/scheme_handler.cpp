#include "platform/qt/scheme_handler.h"

#include <QBuffer>
#include <QUrl>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include "platform/qt/engine_url.h"

namespace tovra::qt {

void register_tovra_scheme() {
  QWebEngineUrlScheme scheme("tovra");
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalScheme |
                  QWebEngineUrlScheme::LocalAccessAllowed);
  QWebEngineUrlScheme::registerScheme(scheme);
}

bool initiator_allowed(const std::string& initiator) {
  // An opaque initiator ("null") is a sandboxed or data: document, never ours.
  return initiator.empty() || is_engine_origin(initiator);
}

SchemeHandler::SchemeHandler(Serve serve, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent), serve_(std::move(serve)) {}

void SchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
  const QUrl initiator = job->initiator();
  const std::string init = initiator.isEmpty() ? std::string() : initiator.toString().toStdString();
  if (!initiator_allowed(init) || job->requestMethod() != "GET" || !serve_) {
    job->fail(QWebEngineUrlRequestJob::RequestDenied);
    return;
  }
  auto* buffer = new QBuffer(job);
  QByteArray type;
  if (auto it = handed_.find(job->requestUrl().path()); it != handed_.end() && !job->requestUrl().hasQuery()) {
    buffer->setData(it->second);
    type = QByteArrayLiteral("text/html; charset=utf-8");
  } else {
    const std::string url = to_program_url(job->requestUrl().toString(QUrl::FullyEncoded).toStdString());
    SchemeReply reply = serve_(url);
    buffer->setData(QByteArray::fromStdString(reply.body));
    type = QByteArray::fromStdString(reply.content_type);
  }
  buffer->open(QIODevice::ReadOnly);
  job->reply(type, buffer);
}

}  // namespace tovra::qt
