#include "ui/typed_search.h"

#include "settings/settings.h"
#include "ui/address_bar.h"
#include "ui/text.h"

namespace tovra {
namespace {

const SearchEngine* custom_default(const SearchChoice& c) {
  for (const auto& e : c.engines)
    if (e.keyword == c.search) return &e;
  return nullptr;
}

}  // namespace

std::optional<KeywordSearch> keyword_search(std::string_view text, const std::vector<SearchEngine>& engines) {
  std::string_view t = text::trim(text);
  std::size_t sp = t.find(' ');
  if (sp == std::string_view::npos) return std::nullopt;
  std::string first = text::lower(t.substr(0, sp));
  std::string_view terms = text::trim(t.substr(sp + 1));
  if (terms.empty()) return std::nullopt;
  for (const auto& e : engines)
    if (e.keyword == first) return KeywordSearch{&e, std::string(terms)};
  return std::nullopt;
}

std::string url_for_typed(std::string_view text, const SearchChoice& choice) {
  if (auto k = keyword_search(text, choice.engines)) return engine_search_url(*k->engine, k->terms);
  if (const SearchEngine* def = custom_default(choice); def && input_is_search(text))
    return engine_search_url(*def, text::trim(text));
  return url_for_input(text, choice.search);
}

SearchChoice search_choice_of(const Settings& s) { return {s.search, parse_engines(s.engines)}; }

std::string default_engine_name(const SearchChoice& choice) {
  if (const SearchEngine* def = custom_default(choice)) return def->name;
  if (choice.search == "startpage") return "Startpage";
  if (choice.search == "google") return "Google";
  if (choice.search == "brave") return "Brave Search";
  return "DuckDuckGo";
}

}  // namespace tovra
