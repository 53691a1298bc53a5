// Messages from the toolbar, the side panel, the popup and our tab pages, and
// the plain texts web pages may post: who sent it, whether that page may send
// that command, and the dispatch on the command.
#include <cmath>

#include "app/app_impl.h"
#include "core/internal_urls.h"
#include "core/trace.h"
#include "ui/keys.h"

namespace tovra {

using json::Json;

std::string msg_string(const Json& m, const char* key) { return json::get_string(m, key).value_or(""); }
bool msg_bool(const Json& m, const char* key) { return json::get_bool(m, key).value_or(false); }

std::uint64_t msg_u64(const Json& m, const char* key) {
  auto it = m.find(key);
  if (it == m.end() || !it->is_number()) return 0;
  if (it->is_number_unsigned()) return it->get<std::uint64_t>();
  if (it->is_number_integer()) return it->get<std::int64_t>() < 0 ? 0 : it->get<std::uint64_t>();
  const double v = it->get<double>();
  return v >= 1.0 && v < 1.8e19 && std::floor(v) == v ? static_cast<std::uint64_t>(v) : 0;
}

double msg_number(const Json& m, const char* key) {
  auto it = m.find(key);
  if (it == m.end() || !it->is_number()) return 0;
  const double v = it->get<double>();
  return std::isfinite(v) ? v : 0;
}

void App::Impl::dispatch_key(std::string_view code) {
  if (is_accepted_key_code(code)) d.proxy.post(AppEvent::key(std::string(code)));
}

void App::Impl::on_page_message(std::uint64_t tab_id, const std::string& text, const std::string& sender_url) {
  if (tab_id == 0) {
    // The popup's document; which one it is, is the kind we opened.
    if (!popups.is_open()) {
      trace("message from a popup dropped: none is open");
      return;
    }
    on_message(popup_sender(popups.kind()), text);
    return;
  }
  Tab* tab = s.find_tab(tab_id);
  if (!tab) return;
  std::string from = sender_url;
  if (from.empty()) from = tab->webview ? tab->webview->current_url() : tab->url;
  if (is_internal(from)) {
    scope.from_tab = tab_id;
    on_message(tab_page_sender(from), text);
    return;
  }
  // A web page may only report its icon or press a known key.
  if (text.rfind("icon:", 0) == 0) {
    const std::string addr = text.substr(5);
    if (addr.size() < 2048 && (addr.rfind("http://", 0) == 0 || addr.rfind("https://", 0) == 0))
      on_icon(tab_id, addr);
  } else {
    dispatch_key(text);
  }
}

void App::Impl::on_message(Sender from, const std::string& text) {
  auto m = json::parse(text);
  if (!m || !m->is_object()) return;
  auto wire = json::get_string(*m, "t");
  if (!wire) return;
  const auto command = command_for_wire(*wire);
  if (!command) return;
  if (!may_send(from, *command)) {
    trace("command \"" + *wire + "\" from the " + std::string(sender_name(from)) + " dropped: not one it sends");
    return;
  }
  scope.close_popup = scope.close_popup || command_row(*command).closes_popup;
  (this->*handler_of(*command))(*m);
}

}  // namespace tovra
