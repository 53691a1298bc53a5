#include "platform/qt/content_channel.h"

#include <QBuffer>
#include <QMap>
#include <QUrl>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include "blocker/frame_rules.h"
#include "core/crypto.h"

namespace tovra::qt {
// Every byte compared, so the time taken says nothing of how much matched.
bool same_key(const QByteArray& a, const QByteArray& b) {
  return crypto::equal(std::string_view(a.constData(), static_cast<std::size_t>(a.size())),
                       std::string_view(b.constData(), static_cast<std::size_t>(b.size())));
}

void register_content_scheme() {
  QWebEngineUrlScheme scheme(kContentScheme);
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
  // Asked from web frames (cross-origin, so CORS), whatever their pages'
  // own policies allow them to fetch.
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled |
                  QWebEngineUrlScheme::ContentSecurityPolicyIgnored);
  QWebEngineUrlScheme::registerScheme(scheme);
}

ContentChannel::ContentChannel(Answer answer, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent),
      answer_(std::move(answer)),
      key_(QByteArray::fromStdString(crypto::random_bytes(16)).toHex()) {
  const std::string base = std::string(kContentScheme) + ":q";
  script_ = QString::fromStdString(blocker::content_script(key_.toStdString(), base));
}

void ContentChannel::requestStarted(QWebEngineUrlRequestJob* job) {
  QByteArray key;
  const QMap<QByteArray, QByteArray> headers = job->requestHeaders();
  for (auto it = headers.begin(); it != headers.end(); ++it) {
    if (it.key().compare("x-tovra-key", Qt::CaseInsensitive) == 0) key = it.value();
  }
  const QUrl origin = job->initiator();
  const QString scheme = origin.scheme();
  std::optional<std::string> reply;
  if (answer_ && job->requestMethod() == "GET" && same_key(key, key_) &&
      (scheme == QLatin1String("http") || scheme == QLatin1String("https"))) {
    const QByteArray query = job->requestUrl().query(QUrl::FullyEncoded).toUtf8();
    const QByteArray from = origin.toString(QUrl::FullyEncoded).toUtf8();
    reply = answer_(std::string_view(query.constData(), static_cast<std::size_t>(query.size())),
                    std::string_view(from.constData(), static_cast<std::size_t>(from.size())));
  }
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
