#pragma once
// What a link or text dropped on the toolbar may open. The drag data comes
// from whatever page or program the drag started in, so it is judged as
// another program's address would be, never as the user's own typing.
#include <optional>
#include <string>
#include <string_view>

namespace tovra {

// Dropped text longer than this is no address.
inline constexpr std::size_t kDroppedTextMax = 8192;

// The address to open for the dropped text: its first line (a list of
// addresses gives its first, "#" lines aside), read as the address field
// reads input, when that is an http or https address. Nothing for our own
// pages in any spelling, for other schemes (javascript:, data:, file:) and
// for blank or oversized text.
std::optional<std::string> dropped_address(std::string_view text, std::string_view search_engine);

}  // namespace tovra
