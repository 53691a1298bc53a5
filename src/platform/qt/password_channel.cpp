#include "platform/qt/password_channel.h"

#include <QBuffer>
#include <QMap>
#include <QUrl>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include "app/password_desk.h"
#include "core/crypto.h"
#include "platform/qt/content_channel.h"
#include "platform/qt/qt_webview.h"

namespace tovra::qt {
void register_password_scheme() {
  QWebEngineUrlScheme scheme(kPasswordScheme);
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
  // Asked from web frames, whatever their pages' own policies allow them.
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled |
                  QWebEngineUrlScheme::ContentSecurityPolicyIgnored);
  QWebEngineUrlScheme::registerScheme(scheme);
}

PasswordChannel::PasswordChannel(PasswordDesk* desk, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent), desk_(desk) {}

QString PasswordChannel::script_for(Page* page) {
  for (auto it = pages_.begin(); it != pages_.end();) it = it->second ? std::next(it) : pages_.erase(it);
  const QByteArray key = QByteArray::fromStdString(crypto::random_bytes(16)).toHex();
  pages_[key] = page;
  return QString::fromStdString(password_script(key.toStdString(), std::string(kPasswordScheme) + ":q"));
}

void PasswordChannel::requestStarted(QWebEngineUrlRequestJob* job) {
  QByteArray key, user, password;
  const QMap<QByteArray, QByteArray> headers = job->requestHeaders();
  for (auto it = headers.begin(); it != headers.end(); ++it) {
    if (it.key().compare("x-tovra-key", Qt::CaseInsensitive) == 0) key = it.value();
    if (it.key().compare("x-tovra-user", Qt::CaseInsensitive) == 0) user = it.value();
    if (it.key().compare("x-tovra-pass", Qt::CaseInsensitive) == 0) password = it.value();
  }
  std::optional<std::string> reply;
  Page* page = nullptr;
  for (const auto& [k, p] : pages_)
    if (same_key(k, key) && p) page = p.data();
  if (desk_ && page && !page->closed() && page->kind() == WebviewKind::kContent && !page->is_private() &&
      job->requestMethod() == "GET") {
    const QByteArray query = job->requestUrl().query(QUrl::FullyEncoded).toUtf8();
    auto ask = read_password_ask(std::string_view(query.constData(), static_cast<std::size_t>(query.size())),
                                 std::string_view(user.constData(), static_cast<std::size_t>(user.size())),
                                 std::string_view(password.constData(), static_cast<std::size_t>(password.size())));
    if (ask) {
      ask->tab_id = page->tab_id();
      ask->is_private = page->is_private();
      ask->frame_origin = job->initiator().toString(QUrl::FullyEncoded).toStdString();
      ask->top_url = page->program_url();
      reply = desk_->answer(*ask);
    }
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
