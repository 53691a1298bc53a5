#include "platform/qt/password_channel.h"

#include <QUrl>
#include <QWebEngineUrlRequestJob>

#include "app/password_desk.h"
#include "core/crypto.h"
#include "platform/qt/page_schemes.h"
#include "platform/qt/qt_webview.h"

namespace tovra::qt {
void register_password_scheme() { register_page_scheme(kPasswordScheme); }

PasswordChannel::PasswordChannel(PasswordDesk* desk, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent), desk_(desk) {}

QString PasswordChannel::script_for(Page* page) {
  for (auto it = pages_.begin(); it != pages_.end();) it = it->second ? std::next(it) : pages_.erase(it);
  const QByteArray key = QByteArray::fromStdString(crypto::random_bytes(16)).toHex();
  pages_[key] = page;
  return QString::fromStdString(password_script(key.toStdString(), std::string(kPasswordScheme) + ":q"));
}

void PasswordChannel::requestStarted(QWebEngineUrlRequestJob* job) {
  const QByteArray key = request_header(job, "x-tovra-key");
  std::optional<std::string> reply;
  Page* page = nullptr;
  for (const auto& [k, p] : pages_)
    if (same_key(k, key) && p) page = p.data();
  if (desk_ && page && !page->closed() && page->kind() == WebviewKind::kContent && !page->is_private() &&
      job->requestMethod() == "GET") {
    const QByteArray query = job->requestUrl().query(QUrl::FullyEncoded).toUtf8();
    auto ask = read_password_ask(view(query), view(request_header(job, "x-tovra-user")),
                                 view(request_header(job, "x-tovra-pass")));
    if (ask) {
      ask->tab_id = page->tab_id();
      ask->is_private = page->is_private();
      ask->frame_origin = job->initiator().toString(QUrl::FullyEncoded).toStdString();
      ask->top_url = page->program_url();
      reply = desk_->answer(*ask);
    }
  }
  reply_json(job, reply);
}

}  // namespace tovra::qt
