#include "platform/qt/site_data.h"

#include <QWebEngineCookieStore>
#include <QWebEngineProfile>

#include "core/trace.h"
#include "platform/qt/shell_context.h"

namespace tovra::qt {

void SiteData::watch() {
  watch(ctx_.profile, false);
  watch(ctx_.private_profile, true);
}

void SiteData::watch(QWebEngineProfile* profile, bool is_private) {
  if (!profile) return;
  QWebEngineCookieStore* store = profile->cookieStore();
  QObject::connect(store, &QWebEngineCookieStore::cookieAdded, connections_.get(),
                   [this, is_private](const QNetworkCookie& c) {
                     const Key key{c.name(), c.domain(), c.path(), is_private};
                     auto [it, fresh] = seen_.try_emplace(key, Seen{c, clock_.unix_seconds()});
                     if (!fresh) it->second.cookie = c;  // a new value keeps its first stamp
                   });
  QObject::connect(store, &QWebEngineCookieStore::cookieRemoved, connections_.get(),
                   [this, is_private](const QNetworkCookie& c) {
                     seen_.erase(Key{c.name(), c.domain(), c.path(), is_private});
                   });
  // Stamps what is already on disk too, so that it can be told apart later.
  store->loadAllCookies();
}

void SiteData::clear_cookies(std::int64_t since) {
  if (since <= 0) {
    for (QWebEngineProfile* p : {ctx_.profile, ctx_.private_profile})
      if (p) p->cookieStore()->deleteAllCookies();
    seen_.clear();
    trace("cleared cookies: all");
    return;
  }
  int n = 0;
  for (auto it = seen_.begin(); it != seen_.end();) {
    QWebEngineProfile* p = std::get<3>(it->first) ? ctx_.private_profile : ctx_.profile;
    if (it->second.at < since || !p) {
      ++it;
      continue;
    }
    p->cookieStore()->deleteCookie(it->second.cookie);
    it = seen_.erase(it);
    ++n;
  }
  trace("cleared cookies: " + std::to_string(n));
}

void SiteData::clear_cache() {
  for (QWebEngineProfile* p : {ctx_.profile, ctx_.private_profile})
    if (p) p->clearHttpCache();
  trace("cleared cache");
}

}  // namespace tovra::qt
