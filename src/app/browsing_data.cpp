// What the user does to browsing data from our pages: one download's
// actions, clearing chosen kinds of data over a time range, and links
// dropped on the toolbar.
#include <algorithm>
#include <array>

#include "app/app_impl.h"
#include "app/dropped_link.h"
#include "core/trace.h"
#include "core/url.h"
#include "data/data_store.h"
#include "settings/settings.h"

namespace tovra {
namespace {

using Impl = App::Impl;
using json::Json;

bool web_address(std::string_view url) {
  const UrlParts u = parse_url(url);
  return u.has_host() && (equals_lower(u.scheme, "http") || equals_lower(u.scheme, "https"));
}

// Each action names a download by its path; the rules below decide which
// of our records it may touch, so a page cannot name any other file.
struct DownloadActionRow {
  std::string_view name;
  void (*run)(Impl& a, const std::string& path);
};

constexpr DownloadActionRow kDownloadActions[] = {
    {"pause", [](Impl& a, const std::string& p) { if (a.d.data.is_downloading(p)) a.d.services.downloads.pause(p); }},
    {"resume", [](Impl& a, const std::string& p) { if (a.d.data.is_downloading(p)) a.d.services.downloads.resume(p); }},
    {"open",
     [](Impl& a, const std::string& p) {
       const auto d = a.d.data.ended_download(p);
       if (d && d->state == "done") a.d.desktop.open_file(p);
     }},
    {"retry",
     [](Impl& a, const std::string& p) {
       // Only a web address downloads again: a page's blob: or data: one was its own.
       const auto d = a.d.data.ended_download(p);
       if (!d || d->state == "done" || !web_address(d->url)) return;
       if (a.d.services.downloads.retry(d->url)) a.d.data.remove_download(p);
     }},
    {"remove", [](Impl& a, const std::string& p) { a.d.data.remove_download(p); }},
};

struct RangeRow {
  std::string_view name;
  std::int64_t seconds;  // 0: all time
};
constexpr RangeRow kRanges[] = {{"hour", 3600}, {"day", 86400}, {"week", 7 * 86400}, {"all", 0}};

}  // namespace

void Impl::cmd_download_action(const Json& m) {
  const std::string path = msg_string(m, "v"), action = msg_string(m, "a");
  if (path.empty()) return;
  for (const auto& row : kDownloadActions)
    if (row.name == action) return row.run(*this, path);
}

void Impl::cmd_clear_data(const Json& m) {
  const std::string range = msg_string(m, "range");
  const auto* r = std::find_if(std::begin(kRanges), std::end(kRanges), [&](const RangeRow& x) { return x.name == range; });
  const auto what = m.find("what");
  if (r == std::end(kRanges) || what == m.end() || !what->is_array()) return;
  const std::int64_t since = r->seconds == 0 ? 0 : std::max<std::int64_t>(1, d.clock.unix_seconds() - r->seconds);
  auto asked = [&](const char* kind) {
    return std::any_of(what->begin(), what->end(), [&](const Json& v) { return v.is_string() && v == kind; });
  };
  std::string done;
  if (asked("history")) {
    d.data.clear_history_since(static_cast<std::uint64_t>(since));
    done += " history";
  }
  if (asked("downloads")) {
    d.data.clear_downloads_since(static_cast<std::uint64_t>(since));
    done += " downloads";
  }
  if (asked("cookies")) {
    d.services.site_data.clear_cookies(since);
    if (since == 0) s.wipe_at_exit = true;
    done += " cookies";
  }
  if (asked("cache")) {
    d.services.site_data.clear_cache();
    done += " cache";
  }
  // Only when ticked, never as part of "everything": the page leaves it off.
  // All time also forgets the sites never to save for, which name where the
  // user signs in; a shorter range takes the passwords set within it.
  if (asked("passwords")) {
    if (since == 0)
      d.data.passwords().clear();
    else
      d.data.passwords().remove_changed_since(static_cast<std::uint64_t>(since));
    done += " passwords";
  }
  if (!done.empty()) trace("cleared browsing data (" + range + "):" + done);
}

void Impl::cmd_drop_link(const Json& m) {
  const auto url = dropped_address(msg_string(m, "v"), d.settings.get().search);
  if (!url) {
    trace("drop refused");
    return;
  }
  if (const std::uint64_t tab = msg_u64(m, "tab"); tab != 0) {
    trace("link dropped on tab " + std::to_string(tab));
    tabs.load_in_tab(tab, *url);
  } else if (m.contains("at")) {
    trace("link dropped on the strip at " + std::to_string(msg_u64(m, "at")));
    tabs.open_tab_at(*url, static_cast<std::size_t>(msg_u64(m, "at")));
  } else {
    trace("link dropped on the address field");
    tabs.navigate_active(*url);
  }
}

}  // namespace tovra
