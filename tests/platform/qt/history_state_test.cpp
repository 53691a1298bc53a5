// What a saved back and forward list must be before the engine reads it.
#include "platform/qt/history_state.h"

#include <gtest/gtest.h>

#include <QDataStream>
#include <QIODevice>
#include <QUrl>
#include <vector>

#include "app/session.h"

namespace tovra::qt {
namespace {

struct Entry {
  QString url;
};

// A list in the engine's stream layout, base64 as the session keeps it.
std::string stream(std::vector<Entry> entries, qint32 version = 4, qint32 count = -1, qint32 current = 0,
                   const QByteArray& tail = {}) {
  QByteArray bytes;
  {
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << version << (count < 0 ? static_cast<qint32>(entries.size()) : count) << current;
    for (const Entry& e : entries) {
      out << QUrl(e.url) << QStringLiteral("Title") << QByteArray("state") << qint32(0) << false << QUrl()
          << qint32(0) << QUrl(e.url) << false << qint64(1) << qint32(200);
      if (version >= 4) out << QUrl();
    }
  }
  bytes += tail;
  return bytes.toBase64().toStdString();
}

TEST(HistoryState, TakesOnlyWholeListsOfAddressesATabMayGoBackTo) {
  const std::vector<Entry> web = {{"https://a.test/"}, {"http://b.test/x"}};
  EXPECT_TRUE(decode_history(stream(web)));
  EXPECT_TRUE(decode_history(stream(web, 3)));
  EXPECT_TRUE(decode_history(stream({{"http://tovra.localhost/newtab"}, {"about:blank"}})));
  EXPECT_TRUE(decode_history(stream({{"tovra://tovra.localhost/newtab"}, {"https://a.test/"}}, 4, -1, 1)));
  struct Case {
    const char* what;
    std::string text;
  } refused[] = {
      {"empty", ""},
      {"not base64", "!!!!"},
      {"unknown version", stream(web, 5)},
      {"version before 3", stream(web, 2)},
      {"count beyond the entries", stream(web, 4, 3)},
      {"huge count", stream(web, 4, 0x7fffffff)},
      {"no entries", stream({}, 4, 0)},
      {"current out of range", stream(web, 4, -1, 2)},
      {"trailing bytes", stream(web, 4, -1, 0, "x")},
      {"cut short", stream(web).substr(0, 40)},
      {"our page with a command", stream({{"tovra://tovra.localhost/notsecure?u=http://x.test/"}})},
      {"a local file", stream({{"file:///etc/passwd"}})},
      {"a script address", stream({{"javascript:alert(1)"}})},
      {"a data document", stream({{"data:text/html,hi"}})},
      {"too long", std::string(kSavedHistoryMax + 4, 'A')},
  };
  for (const auto& c : refused) EXPECT_FALSE(decode_history(c.text)) << c.what;
  std::vector<Entry> many(kHistoryEntriesMax + 1, Entry{"https://a.test/"});
  EXPECT_FALSE(decode_history(stream(many))) << "more entries than a tab brings back";
}

}  // namespace
}  // namespace tovra::qt
