#include "platform/qt/content_channel.h"

#include <QUrl>
#include <QWebEngineUrlRequestJob>

#include "blocker/frame_rules.h"
#include "core/crypto.h"
#include "platform/qt/page_schemes.h"

namespace tovra::qt {

void register_content_scheme() { register_page_scheme(kContentScheme); }

ContentChannel::ContentChannel(Answer answer, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent),
      answer_(std::move(answer)),
      key_(QByteArray::fromStdString(crypto::random_bytes(16)).toHex()) {
  const std::string base = std::string(kContentScheme) + ":q";
  script_ = QString::fromStdString(blocker::content_script(key_.toStdString(), base));
}

void ContentChannel::requestStarted(QWebEngineUrlRequestJob* job) {
  const QByteArray key = request_header(job, "x-tovra-key");
  const QUrl origin = job->initiator();
  const QString scheme = origin.scheme();
  std::optional<std::string> reply;
  if (answer_ && job->requestMethod() == "GET" && same_key(key, key_) &&
      (scheme == QLatin1String("http") || scheme == QLatin1String("https"))) {
    const QByteArray query = job->requestUrl().query(QUrl::FullyEncoded).toUtf8();
    const QByteArray from = origin.toString(QUrl::FullyEncoded).toUtf8();
    reply = answer_(view(query), view(from));
  }
  reply_json(job, reply);
}

}  // namespace tovra::qt
