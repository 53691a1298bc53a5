#pragma once
// Search engines the user added: each is kept as one entry of the `engines`
// list, "keyword address name", so settings.json stays readable by hand. The
// address holds "%s" where the form-urlencoded terms go.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovra {

struct SearchEngine {
  std::string keyword;  // lower case, no white space
  std::string url;      // http(s), "%s" after the host
  std::string name;
  bool operator==(const SearchEngine&) const = default;
};

// Why an engine the user typed is refused; kNone when it is taken.
enum class EngineProblem { kNone, kName, kKeyword, kKeywordTaken, kAddress };

// The engine the user typed, cleaned (trimmed, keyword lower-cased), or the
// first problem. The address must be http or https with a host that is not
// our own origin, and hold "%s" after the host: a search is only ever a web
// page, and the terms never choose where it goes.
struct EngineCheck {
  SearchEngine engine;
  EngineProblem problem = EngineProblem::kNone;
};
EngineCheck check_engine(std::string_view name, std::string_view keyword, std::string_view url,
                         const std::vector<SearchEngine>& existing);

std::string engine_entry(const SearchEngine& e);
// An entry that does not read as a valid engine is skipped: a hand edit that
// broke one engine leaves the others working.
std::vector<SearchEngine> parse_engines(const std::vector<std::string>& entries);

// The engine's address for `terms`, "%s" replaced by the form-urlencoded terms.
std::string engine_search_url(const SearchEngine& e, std::string_view terms);

// The `search` setting's names for the engines built in; a custom engine is
// chosen by its keyword, which may not be one of these.
bool is_builtin_engine(std::string_view value);

}  // namespace tovra
