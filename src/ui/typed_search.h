#pragma once
// What typed text searches with: a keyword in front ("w cats") picks that
// engine, otherwise the default engine, which may be one the user added.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/search_engines.h"

namespace tovra {

// The search choice of the settings: `search` and the parsed `engines`.
struct SearchChoice {
  std::string search = "duckduckgo";
  std::vector<SearchEngine> engines;
};

struct KeywordSearch {
  const SearchEngine* engine = nullptr;
  std::string terms;  // trimmed, never empty
};

// "keyword terms": the first word is an engine's keyword (letter case
// ignored) and terms follow. A keyword alone is no keyword search, so a
// single word still reaches the default engine or its address.
std::optional<KeywordSearch> keyword_search(std::string_view text, const std::vector<SearchEngine>& engines);

// url_for_input, with keywords and the user's own engines.
std::string url_for_typed(std::string_view text, const SearchChoice& choice);

struct Settings;
SearchChoice search_choice_of(const Settings& s);

// The display name of the default engine.
std::string default_engine_name(const SearchChoice& choice);

}  // namespace tovra
