#pragma once
// Walking the parts of a separated list without building a container.
#include <string_view>
#include <type_traits>

namespace tovra {

// Calls f(part) for each part of `text` between `sep` characters, in order,
// empty parts included: "a,,b" gives "a", "", "b"; "a," gives "a", ""; ""
// gives one empty part. When f returns bool, false stops the walk. Returns
// whether the walk reached the end.
template <typename F>
bool for_each_part(std::string_view text, char sep, F&& f) {
  std::size_t i = 0;
  for (;;) {
    const std::size_t j = text.find(sep, i);
    const std::string_view part = text.substr(i, j == std::string_view::npos ? std::string_view::npos : j - i);
    if constexpr (std::is_same_v<std::invoke_result_t<F&, std::string_view>, bool>) {
      if (!f(part)) return false;
    } else {
      f(part);
    }
    if (j == std::string_view::npos) return true;
    i = j + 1;
  }
}

}  // namespace tovra
