#include "platform/qt/stand_ins.h"

#include <QBuffer>
#include <QUrlQuery>
#include <QWebEngineUrlRequestJob>

#include "core/crypto.h"
#include "platform/qt/page_schemes.h"

namespace tovra::qt {

// Secure, so an https page may load it; the page's own policy was applied
// to the address it asked for, which is what the stand-in replaces.
void register_stand_in_scheme() { register_page_scheme(kStandInScheme); }

StandInHandler::StandInHandler(Lookup lookup, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent),
      lookup_(std::move(lookup)),
      key_(QString::fromLatin1(QByteArray::fromStdString(crypto::random_bytes(16)).toHex())) {}

QUrl StandInHandler::address_of(std::string_view name) const {
  QUrl url;
  url.setScheme(QString::fromLatin1(kStandInScheme));
  url.setPath(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
  url.setQuery(QStringLiteral("k=") + key_);
  return url;
}

std::optional<std::string> StandInHandler::name_of(const QUrl& url) const {
  if (url.scheme() != QLatin1String(kStandInScheme)) return std::nullopt;
  if (QUrlQuery(url).queryItemValue(QStringLiteral("k")) != key_) return std::nullopt;
  return url.path().toStdString();
}

void StandInHandler::requestStarted(QWebEngineUrlRequestJob* job) {
  const std::optional<std::string> name = name_of(job->requestUrl());
  std::optional<StandIn> body;
  if (name && lookup_) body = lookup_(*name);
  if (!body) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  auto* buffer = new QBuffer(job);
  buffer->setData(QByteArray::fromStdString(body->body));
  buffer->open(QIODevice::ReadOnly);
  job->reply(QByteArray::fromStdString(body->mime), buffer);
}

}  // namespace tovra::qt
