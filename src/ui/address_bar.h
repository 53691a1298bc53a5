#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/webview.h"
#include "core/json.h"
#include "ui/typed_search.h"

namespace tovra {

class DataStore;
class KnownIcons;

// The web search address for `search` (the setting): DuckDuckGo for any
// value that names no other engine. The query is appended form-urlencoded.
std::string search_url(std::string_view engine, std::string_view query);

// Typed text to the URL to load: "tovra://" pages, anything with "://" or
// "about:" as is, address-like text with http(s), everything else a search.
std::string url_for_input(std::string_view text, std::string_view engine);
// True when url_for_input takes the text for a search, not an address.
bool input_is_search(std::string_view text);

struct SuggestionCandidate {
  std::int64_t score = 0;
  std::string url;
  std::string title;
  bool bm = false;
};

// Scores one bookmark or history entry against the lower-cased typed words
// and adds it to `out`, or merges it with the candidate of the same URL
// (higher score, bookmark flag kept, first title kept).
void score_suggestion(std::vector<SuggestionCandidate>& out, std::string_view url,
                      std::string_view title, bool bookmark, std::uint32_t visits,
                      std::uint64_t time, const std::vector<std::string>& words,
                      std::int64_t now);

// The typed text lower-cased and split at white space, empty pieces dropped.
std::vector<std::string> suggestion_words(std::string_view text);

// The best six candidates over bookmarks then history, best first (stable).
// Holds the store's lock only while scoring.
std::vector<SuggestionCandidate> rank_suggestions(std::string_view text, const DataStore& data,
                                                  std::int64_t now);

// Rows of the open suggestion popup: entry 0 is "" (the typed-text row), then
// one URL per suggestion; `selected` is -1 when no row is highlighted.
struct SuggestionState {
  std::vector<std::string> rows;
  std::int32_t selected = -1;
  void clear() {
    rows.clear();
    selected = -1;
  }
};

// What the loop should do with the suggestion popup after a "suggest".
struct SuggestionUpdate {
  // The trimmed text was empty or the window is minimized: close the popup
  // if it is the suggestion popup, leave any other alone, and stop.
  bool hide = false;
  std::string list_json;  // the array for "setList(" + list_json + ")"
  std::string panel_url;  // for creating the popup
  Rect rect;              // in client coordinates
  SuggestionState state;  // replaces the loop's rows; highlight cleared
  // The rest of a host to complete the typed text with, "" for none; the
  // first row then goes to the completed address.
  std::string inline_rest;
};

struct SuggestionLayout {
  int window_width = 0;   // client width
  int toolbar_height = 85;  // 85 / 47 (+34 with the bookmarks bar)
  bool minimized = false;
  const KnownIcons* icons = nullptr;  // site icons seen this run; none when null
  const SearchChoice* search = nullptr;  // the default engine and keywords; built-ins when null
  // False right after the user deleted text: completing it again would undo
  // the deletion.
  bool inline_ok = true;
};

SuggestionUpdate update_suggestions(std::string_view text, const DataStore& data,
                                    const SuggestionLayout& layout, std::int64_t now);

// The JSON list sent to the popup: the typed-text row, then one row per candidate.
// A row whose site has a known icon carries it as "icon".
std::string suggestion_list_json(std::string_view typed,
                                 const std::vector<SuggestionCandidate>& candidates,
                                 const KnownIcons* icons = nullptr);

// The first row for what is typed (plus any inline completion): "go" with the
// address when the text is one, which is then preselected; otherwise the
// search, naming the engine when a keyword chose it. "v" is the text that
// row stands for.
json::Json first_suggestion_row(std::string_view typed, std::string_view inline_rest,
                                const SearchChoice& search, bool& preselect);

// "up" or "down" on the open list. Returns the new highlighted index, to be
// sent as "setSel(" + index + ")", or nothing when there are no rows.
enum class SuggestionMove { kUp, kDown };
std::optional<std::int32_t> move_suggestion(SuggestionState& state, SuggestionMove dir);

// The URL Enter loads ({t:'nav', v}): the highlighted row's URL when a
// suggestion row (index 1 or more) is highlighted, else url_for_input(v).
std::string nav_target(const SuggestionState& state, std::string_view typed,
                       std::string_view engine);
// The same with keywords and the user's engines (url_for_typed).
std::string nav_target(const SuggestionState& state, std::string_view typed, const SearchChoice& search);

}  // namespace tovra
