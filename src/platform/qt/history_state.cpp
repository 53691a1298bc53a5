#include "platform/qt/history_state.h"

#include <QDataStream>
#include <QIODevice>
#include <QUrl>
#include <QWebEngineHistory>

#include "app/session.h"
#include "platform/qt/engine_url.h"

namespace tovra::qt {
namespace {

// The stream versions this engine's reader takes (the fourth added icons).
constexpr qint32 kOldestVersion = 3;
constexpr qint32 kNewestVersion = 4;

bool restorable_entry(const QUrl& url) {
  const QString scheme = url.scheme();
  if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) return !url.host().isEmpty();
  if (url.toString() == QLatin1String("about:blank")) return true;
  const std::string engine = url.toString(QUrl::FullyEncoded).toStdString();
  return is_engine_internal(engine) && !url.hasQuery();
}

}  // namespace

std::string encode_history(const QWebEngineHistory& history) {
  QByteArray bytes;
  {
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << history;
  }
  QByteArray text = bytes.toBase64();
  if (static_cast<std::size_t>(text.size()) > kSavedHistoryMax) return {};
  return text.toStdString();
}

std::optional<QByteArray> decode_history(const std::string& text) {
  if (text.empty() || text.size() > kSavedHistoryMax) return std::nullopt;
  auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(text),
                                                QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return std::nullopt;
  const QByteArray bytes = *decoded;
  QDataStream in(bytes);
  qint32 version = 0, count = 0, current = 0;
  in >> version >> count >> current;
  if (in.status() != QDataStream::Ok || version < kOldestVersion || version > kNewestVersion) return std::nullopt;
  if (count < 1 || count > kHistoryEntriesMax || current < 0 || current >= count) return std::nullopt;
  for (qint32 i = 0; i < count; ++i) {
    QUrl url, referrer, original, icon;
    QString title;
    QByteArray page_state;
    qint32 transition = 0, referrer_policy = 0, status = 0;
    bool post = false, user_agent = false;
    qint64 timestamp = 0;
    in >> url >> title >> page_state >> transition >> post >> referrer >> referrer_policy >> original >>
        user_agent >> timestamp >> status;
    if (version >= 4) in >> icon;
    if (in.status() != QDataStream::Ok || !restorable_entry(url)) return std::nullopt;
  }
  if (!in.atEnd()) return std::nullopt;
  return bytes;
}

}  // namespace tovra::qt
