#include "ui/address_bar.h"

#include <algorithm>
#include <functional>

#include "api/shared_state.h"
#include "core/json.h"
#include "data/data_store.h"
#include "ui/inline_completion.h"
#include "ui/text.h"
#include "core/internal_urls.h"

namespace tovra {
namespace {

bool starts_with(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

constexpr std::size_t kShownSuggestions = 6;
constexpr int kPopupX = 112;
constexpr int kPopupMinWidth = 320;
constexpr int kRowHeight = 42;

// host_of(url) begins with `word`, without building the host: the same
// slicing, ASCII-lower-cased byte by byte, one leading "www." skipped.
bool host_starts_with(std::string_view url, std::string_view word) {
  std::string_view h = parse_url(url).host;
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
  auto prefix_is = [&](std::string_view text, std::string_view pre) {
    if (text.size() < pre.size()) return false;
    for (std::size_t i = 0; i < pre.size(); ++i) {
      if (lower(text[i]) != pre[i]) return false;
    }
    return true;
  };
  if (prefix_is(h, "www.")) h.remove_prefix(4);
  return prefix_is(h, word);
}

// The score of one entry against the words, nothing when a word is missing.
// `haystack` is scratch space, reused across calls to spare allocations.
std::optional<std::int64_t> score_entry(std::string_view url, std::string_view title, bool bookmark,
                                        std::uint32_t visits, std::uint64_t time,
                                        const std::vector<std::string>& words, std::int64_t now,
                                        std::string& haystack) {
  std::string_view bare = url;
  if (auto p = bare.find("://"); p != std::string_view::npos) bare = bare.substr(p + 3);
  haystack.clear();
  text::append_lower(haystack, bare);
  haystack += ' ';
  text::append_lower(haystack, title);
  for (const auto& w : words) {
    if (haystack.find(w) == std::string::npos) return std::nullopt;
  }
  std::int64_t score = static_cast<std::int64_t>(std::min<std::uint32_t>(visits, 50)) * 10;
  if (bookmark) score += 2000;
  if (!words.empty() && host_starts_with(url, words.front())) score += 800;
  std::int64_t hours = 0;
  if (now > 0 && time < static_cast<std::uint64_t>(now)) {
    hours = std::min<std::int64_t>((now - static_cast<std::int64_t>(time)) / 3600, 300);
  }
  return score + (300 - hours);
}

void merge_into(SuggestionCandidate& c, std::int64_t score, bool bookmark) {
  c.score = std::max(c.score, score);
  c.bm = c.bm || bookmark;
}

}  // namespace

std::string search_url(std::string_view engine, std::string_view query) {
  std::string base;
  if (engine == "startpage") {
    base = "https://www.startpage.com/do/search?q=";
  } else if (engine == "google") {
    base = "https://www.google.com/search?q=";
  } else if (engine == "brave") {
    base = "https://search.brave.com/search?q=";
  } else {
    base = "https://duckduckgo.com/?q=";
  }
  return base + form_urlencode(query);
}

bool input_is_search(std::string_view input) {
  std::string_view t = text::trim(input);
  if (internal_url_from_typed(t)) return false;
  if (t.find("://") != std::string_view::npos || starts_with(t, "about:")) return false;
  if (t.empty() || t.find(' ') != std::string_view::npos) return true;
  return t.find('.') == std::string_view::npos && !starts_with(t, "localhost");
}

std::string url_for_input(std::string_view input, std::string_view engine) {
  std::string_view t = text::trim(input);
  if (auto internal = internal_url_from_typed(t)) return *internal;
  if (t.find("://") != std::string_view::npos) return std::string(t);
  if (starts_with(t, "about:")) return std::string(t);
  if (input_is_search(t)) return search_url(engine, t);

  bool local = starts_with(t, "localhost") || starts_with(t, "127.") || starts_with(t, "192.168.");
  std::string out = local ? "http://" : "https://";
  out.append(t);
  return out;
}

void score_suggestion(std::vector<SuggestionCandidate>& out, std::string_view url,
                      std::string_view title, bool bookmark, std::uint32_t visits,
                      std::uint64_t time, const std::vector<std::string>& words,
                      std::int64_t now) {
  std::string haystack;
  auto score = score_entry(url, title, bookmark, visits, time, words, now, haystack);
  if (!score) return;
  for (auto& c : out) {
    if (c.url == url) {
      merge_into(c, *score, bookmark);
      return;
    }
  }
  out.push_back({*score, std::string(url), std::string(title), bookmark});
}

std::vector<std::string> suggestion_words(std::string_view input) {
  std::string lowered = text::lower(input);
  std::vector<std::string> words;
  for (auto w : text::split_words(lowered)) words.emplace_back(w);
  return words;
}

std::vector<SuggestionCandidate> rank_suggestions(std::string_view input, const DataStore& data,
                                                  std::int64_t now) {
  std::vector<std::string> words = suggestion_words(input);
  if (words.empty()) return {};

  // Same rules as score_suggestion. Candidates point into the store's lists
  // while its lock is held; only the six kept are copied out.
  struct Ref {
    std::int64_t score;
    const std::string* url;
    const std::string* title;
    bool bm;
  };
  std::vector<SuggestionCandidate> best;
  data.read([&](const std::vector<Visit>& history, const std::vector<Bookmark>& bookmarks) {
    std::vector<Ref> all;
    // Candidates by URL: an open-addressing table of indices into `all`, one
    // allocation for the whole pass (a node map costs more than the scoring).
    std::size_t slots = 16;
    while (slots < 2 * (history.size() + bookmarks.size())) slots *= 2;
    std::vector<std::uint32_t> table(slots, 0);  // 0 = empty, else index + 1
    std::string haystack;
    auto consider = [&](const std::string& url, const std::string& title, bool bookmark,
                        std::uint32_t visits, std::uint64_t time) {
      auto score = score_entry(url, title, bookmark, visits, time, words, now, haystack);
      if (!score) return;
      std::size_t slot = std::hash<std::string_view>{}(url) & (slots - 1);
      while (table[slot] != 0) {
        Ref& r = all[table[slot] - 1];
        if (*r.url == url) {
          r.score = std::max(r.score, *score);
          r.bm = r.bm || bookmark;
          return;
        }
        slot = (slot + 1) & (slots - 1);
      }
      table[slot] = static_cast<std::uint32_t>(all.size() + 1);
      all.push_back({*score, &url, &title, bookmark});
    };
    for (const auto& b : bookmarks)
      if (!b.is_folder()) consider(b.url, b.title, true, 0, b.t);
    for (const auto& v : history) consider(v.url, v.title, false, v.n, v.t);

    // Best first; equal scores keep the earlier candidate, as a stable sort would.
    std::vector<std::size_t> order(all.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::size_t keep = std::min(kShownSuggestions, order.size());
    std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(keep),
                      order.end(), [&](std::size_t a, std::size_t b) {
                        if (all[a].score != all[b].score) return all[a].score > all[b].score;
                        return a < b;
                      });
    best.reserve(keep);
    for (std::size_t i = 0; i < keep; ++i) {
      const Ref& r = all[order[i]];
      best.push_back({r.score, *r.url, *r.title, r.bm});
    }
  });
  return best;
}

namespace {

json::Json candidate_rows(std::string_view typed, const std::vector<SuggestionCandidate>& candidates,
                          const KnownIcons* icons) {
  json::Json list = json::Json::array();
  list.push_back(json::Json{{"search", std::string(typed)}, {"url", ""}});
  for (const auto& c : candidates) {
    json::Json row{{"url", c.url}, {"title", c.title}, {"bm", c.bm}};
    if (icons)
      if (std::string icon = icons->get(host_of(c.url)); !icon.empty()) row["icon"] = std::move(icon);
    list.push_back(std::move(row));
  }
  return list;
}

}  // namespace

std::string suggestion_list_json(std::string_view typed,
                                 const std::vector<SuggestionCandidate>& candidates,
                                 const KnownIcons* icons) {
  return json::dump(candidate_rows(typed, candidates, icons));
}

json::Json first_suggestion_row(std::string_view typed, std::string_view inline_rest,
                                const SearchChoice& search, bool& preselect) {
  preselect = false;
  if (auto k = keyword_search(typed, search.engines))
    return json::Json{{"search", k->terms}, {"engine", k->engine->name}, {"v", std::string(typed)}, {"url", ""}};
  std::string whole = std::string(typed) + std::string(inline_rest);
  if (!input_is_search(whole)) {
    preselect = true;
    return json::Json{{"go", url_for_typed(whole, search)}, {"v", whole}, {"url", ""}};
  }
  return json::Json{{"search", std::string(typed)}, {"url", ""}};
}

SuggestionUpdate update_suggestions(std::string_view input, const DataStore& data,
                                    const SuggestionLayout& layout, std::int64_t now) {
  SuggestionUpdate up;
  if (text::trim(input).empty() || layout.minimized) {
    up.hide = true;
    return up;
  }
  std::vector<SuggestionCandidate> best = rank_suggestions(input, data, now);
  if (layout.inline_ok) {
    data.read([&](const std::vector<Visit>& history, const std::vector<Bookmark>& bookmarks) {
      up.inline_rest = inline_host_completion(input, history, bookmarks);
    });
  }
  static const SearchChoice kBuiltin;
  const SearchChoice& search = layout.search ? *layout.search : kBuiltin;
  bool preselect = false;
  json::Json list = candidate_rows(input, best, layout.icons);
  list[0] = first_suggestion_row(input, up.inline_rest, search, preselect);
  up.list_json = json::dump(list);
  up.state.rows.reserve(best.size() + 1);
  up.state.rows.emplace_back();
  for (auto& c : best) up.state.rows.push_back(std::move(c.url));
  up.state.selected = preselect ? 0 : -1;

  int rows = static_cast<int>(up.state.rows.size());
  up.rect = {kPopupX, layout.toolbar_height - 2, std::max(layout.window_width - 224, kPopupMinWidth),
             kRowHeight * rows + 10};
  up.panel_url = std::string(kInternalOrigin) + "/panel?k=suggest&s=" + std::to_string(up.state.selected) +
                 "&d=" + form_urlencode(up.list_json);
  return up;
}

std::optional<std::int32_t> move_suggestion(SuggestionState& state, SuggestionMove dir) {
  if (state.rows.empty()) return std::nullopt;
  auto last = static_cast<std::int32_t>(state.rows.size()) - 1;
  if (dir == SuggestionMove::kDown) {
    state.selected = std::min(state.selected + 1, last);
  } else {
    state.selected = std::max(state.selected - 1, -1);
  }
  return state.selected;
}

std::string nav_target(const SuggestionState& state, std::string_view typed,
                       std::string_view engine) {
  if (state.selected >= 1 && static_cast<std::size_t>(state.selected) < state.rows.size()) {
    return state.rows[static_cast<std::size_t>(state.selected)];
  }
  return url_for_input(typed, engine);
}

std::string nav_target(const SuggestionState& state, std::string_view typed, const SearchChoice& search) {
  if (state.selected >= 1 && static_cast<std::size_t>(state.selected) < state.rows.size()) {
    return state.rows[static_cast<std::size_t>(state.selected)];
  }
  return url_for_typed(typed, search);
}

}  // namespace tovra
