/*
 * Decides from the webview's kind and the `ours` flag whether a posted text becomes an event. Text
 * from our own pages is wrapped whole and unparsed; text from other pages in a tab goes through
 * from_web_page, which lets two narrow forms through.
 */
#include "platform/qt/page_messages.h"

#include <string>

#include "ui/keys.h"

namespace tovra::qt {
namespace {

constexpr std::string_view kIconPrefix = "icon:";
constexpr std::size_t kIconMax = 2048;

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

std::optional<AppEvent> from_web_page(std::uint64_t tab_id, std::string_view text) {
  if (starts_with(text, kIconPrefix)) {
    std::string_view addr = text.substr(kIconPrefix.size());
    // The limit counts the address without "icon:", so 2047 bytes is the longest accepted. A
    // rejected icon address ends here and is not tried as a key code.
    if (addr.size() >= kIconMax) return std::nullopt;
    if (!starts_with(addr, "http://") && !starts_with(addr, "https://")) return std::nullopt;
    return AppEvent::icon_changed(tab_id, std::string(addr));
  }
  if (is_accepted_key_code(text)) return AppEvent::key(std::string(text));
  return std::nullopt;
}

}  // namespace

std::optional<AppEvent> event_for_message(WebviewKind kind, std::uint64_t tab_id, bool ours,
                                          std::string_view text, std::string_view page_url) {
  switch (kind) {
    case WebviewKind::kToolbar:
    case WebviewKind::kSidePanel:
      if (!ours) return std::nullopt;
      return AppEvent::toolbar_message(std::string(text));
    case WebviewKind::kPopup:
      if (!ours) return std::nullopt;
      return AppEvent::page_message(std::string(text), 0);
    case WebviewKind::kContent:
      if (ours) return AppEvent::page_message_from(std::string(text), tab_id, std::string(page_url));
      return from_web_page(tab_id, text);
  }
  // Reached only by a value outside the cases above; the text is dropped.
  return std::nullopt;
}

}  // namespace tovra::qt
