#include "platform/qt/page_schemes.h"

#include <QBuffer>
#include <QMap>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include "core/crypto.h"

namespace tovra::qt {

void register_page_scheme(const char* name) {
  QWebEngineUrlScheme scheme(name);
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled |
                  QWebEngineUrlScheme::ContentSecurityPolicyIgnored);
  QWebEngineUrlScheme::registerScheme(scheme);
}

QByteArray request_header(const QWebEngineUrlRequestJob* job, const char* name) {
  const QMap<QByteArray, QByteArray> headers = job->requestHeaders();
  for (auto it = headers.begin(); it != headers.end(); ++it)
    if (it.key().compare(name, Qt::CaseInsensitive) == 0) return it.value();
  return {};
}

bool same_key(const QByteArray& a, const QByteArray& b) { return crypto::equal(view(a), view(b)); }

void reply_json(QWebEngineUrlRequestJob* job, const std::optional<std::string>& reply) {
  if (!reply) {
    job->fail(QWebEngineUrlRequestJob::RequestDenied);
    return;
  }
  auto* buffer = new QBuffer(job);
  buffer->setData(QByteArray::fromStdString(*reply));
  buffer->open(QIODevice::ReadOnly);
  job->reply(QByteArrayLiteral("application/json"), buffer);
}

}  // namespace tovra::qt
