#include "ui/address_bar.h"

namespace tovra {

std::string search_url(std::string_view, std::string_view) { return {}; }
std::string url_for_input(std::string_view, std::string_view) { return {}; }
void score_suggestion(std::vector<SuggestionCandidate>&, std::string_view, std::string_view, bool,
                      std::uint32_t, std::uint64_t, const std::vector<std::string>&,
                      std::int64_t) {}
std::vector<std::string> suggestion_words(std::string_view) { return {}; }
std::vector<SuggestionCandidate> rank_suggestions(std::string_view, const DataStore&,
                                                  std::int64_t) { return {}; }
SuggestionUpdate update_suggestions(std::string_view, const DataStore&, const SuggestionLayout&,
                                    std::int64_t) { return {}; }
std::string suggestion_list_json(std::string_view, const std::vector<SuggestionCandidate>&) {
  return "[]";
}
std::optional<std::int32_t> move_suggestion(SuggestionState&, SuggestionMove) {
  return std::nullopt;
}
std::string nav_target(const SuggestionState&, std::string_view, std::string_view) { return {}; }

}  // namespace tovra
