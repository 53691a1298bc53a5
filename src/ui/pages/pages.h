// The browser's own interface documents, compiled in from the .html/.js files
// beside this header so the program never reads them from disk at run time.
#pragma once

#include <string_view>

namespace tovra::pages {

// Each view stays valid for the life of the program (static storage).
std::string_view toolbar_html();
std::string_view panel_html();
std::string_view settings_html();
std::string_view library_html();
std::string_view new_tab_html();
std::string_view not_secure_html();
// The script injected into every content tab: it forwards shortcut keys to
// the shell as `tvKey` messages.
std::string_view key_script();
// The saved-password script for the frames of content tabs, with "__KEY__"
// and "__BASE__" for the channel's key and address.
std::string_view password_script();

}  // namespace tovra::pages
