#include "ui/pages/pages.h"

namespace tovra::pages {
namespace embedded {
std::string_view toolbar();
std::string_view panel();
std::string_view settings();
std::string_view library();
std::string_view newtab();
std::string_view notsecure();
std::string_view keys();
std::string_view passwords();
}  // namespace embedded

std::string_view toolbar_html() { return embedded::toolbar(); }
std::string_view panel_html() { return embedded::panel(); }
std::string_view settings_html() { return embedded::settings(); }
std::string_view library_html() { return embedded::library(); }
std::string_view new_tab_html() { return embedded::newtab(); }
std::string_view not_secure_html() { return embedded::notsecure(); }
std::string_view key_script() { return embedded::keys(); }
std::string_view password_script() { return embedded::passwords(); }

}  // namespace tovra::pages
