#pragma once
// The freedesktop texts the Linux backend writes and edits: the desktop
// entry that stands for the Start menu shortcut, the apps-list entry and the
// browser registration, the icon it names, and the user's mimeapps.list.
#include <optional>
#include <string>
#include <string_view>

namespace tovra {

inline constexpr std::string_view kDesktopId = "tovra.desktop";
inline constexpr std::string_view kIconName = "tovra";

// `path` as one argument of an Exec line: as it stands when it has no
// reserved character, else quoted and escaped so that the desktop's own
// parser gives back exactly `path`; nothing when the path cannot be written
// there (a control character such as a newline).
std::optional<std::string> desktop_exec_arg(std::string_view path);

// The whole desktop entry for the executable `exe`; nothing when `exe` cannot
// be written into an Exec line.
std::optional<std::string> desktop_entry_text(std::string_view exe);

// Our icon, a small SVG.
std::string_view icon_svg();

// `text` (a mimeapps.list) without tovra.desktop in any list: a line whose
// list becomes empty goes. Nothing when no association at all is left, so
// the caller removes a file that only we filled.
std::optional<std::string> scrub_mimeapps(std::string_view text);

// The first handler of `mime` under [Default Applications], or "".
std::string default_handler(std::string_view mimeapps_text, std::string_view mime);

}  // namespace tovra
