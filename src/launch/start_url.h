#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovra {

// The standard file-path-to-URL conversion: "file://" + the absolute path with
// every byte outside the unreserved set and "/" percent-encoded (so spaces,
// "#", "%", "?" and non-ASCII bytes survive the round trip).
// REQUIRES: `absolute_path` begins with "/".
std::string file_path_to_url(std::string_view absolute_path);

// True when the lower-cased text begins with one of the schemes a start URL or
// an open-queue line may use.
bool has_openable_scheme(std::string_view text);

// The first argument after the program path that does not begin with "--" and
// is either an address with an openable scheme (kept exactly as typed) or an
// absolute path naming an existing regular file (converted to a file URL).
std::optional<std::string> find_start_url(
    const std::vector<std::string>& args,
    const std::function<bool(const std::string&)>& is_regular_file);

}  // namespace tovra
