#include "app/password_offers.h"

#include <algorithm>

#include "app/popups.h"
#include "core/internal_urls.h"
#include "core/json.h"
#include "core/trace.h"
#include "core/url.h"
#include "data/data_store.h"

namespace tovra {

namespace {

// How the prompt names an origin: without its scheme.
std::string shown_name(const std::string& origin) {
  const std::size_t at = origin.find("://");
  return at == std::string::npos ? origin : origin.substr(at + 3);
}

}  // namespace

PasswordOffers::PasswordOffers(AppState& s, const Window& window, DataStore& data, PopupController& popups)
    : s_(s), window_(window), store_(data.passwords()), popups_(popups) {}

std::vector<PasswordOffers::Offer>::iterator PasswordOffers::find(std::uint64_t tab_id) {
  return std::find_if(offers_.begin(), offers_.end(), [&](const Offer& o) { return o.tab_id == tab_id; });
}

std::vector<PasswordOffers::Offer>::iterator PasswordOffers::find_prompt(std::uint64_t prompt) {
  return std::find_if(offers_.begin(), offers_.end(), [&](const Offer& o) { return o.prompt == prompt; });
}

bool PasswordOffers::has_offer(std::uint64_t tab_id) const {
  return std::any_of(offers_.begin(), offers_.end(), [&](const Offer& o) { return o.tab_id == tab_id; });
}

bool PasswordOffers::prompt_shown() const {
  return popups_.is_open() && popups_.kind() == kPasswordPopup && popups_.opened() == shown_opening_;
}

void PasswordOffers::drop(std::vector<Offer>::iterator it) {
  if (shown_ == it->prompt) {
    shown_.reset();
    if (prompt_shown()) popups_.close(false);
  }
  offers_.erase(it);
}

void PasswordOffers::sent(const event::PasswordSent& p) {
  const Tab* t = s_.find_tab(p.tab_id);
  if (!t || !t->webview || t->is_private || is_internal(t->url)) return;
  // The shell vouched for the frame; the tab must still show that origin.
  if (login_origin(t->url) != p.origin || p.password.empty()) return;
  if (store_.is_never(p.origin) || !store_.can_store()) return;
  const LoginOffer kind = store_.offer_for(p.origin, p.username, p.password);
  if (kind == LoginOffer::kNone) return;
  auto it = find(p.tab_id);
  if (it != offers_.end()) {
    // The same login, sent after it started: now it counts.
    if (it->origin == p.origin && it->username == p.username && it->password == p.password) {
      it->ready = it->ready || p.submitted;
      return;
    }
    drop(it);
  }
  offers_.push_back(
      {++next_prompt_, p.tab_id, p.origin, parse_url(t->url).site(), p.username, p.password, kind, p.submitted});
}

void PasswordOffers::page_moved(std::uint64_t tab_id, const std::string& url) {
  auto it = find(tab_id);
  if (it == offers_.end()) return;
  if (parse_url(url).site() != it->site) {
    drop(it);
    return;
  }
  it->ready = true;
}

void PasswordOffers::answer(std::uint64_t prompt, std::string_view choice) {
  if (!shown_ || *shown_ != prompt) return;
  auto it = find_prompt(prompt);
  if (it == offers_.end()) return;
  if (choice == "save") {
    const Status kept = store_.keep(it->origin, it->username, it->password);
    trace(kept.is_ok() ? "password saved for " + it->origin : "password not saved: " + kept.message());
  } else if (choice == "never") {
    store_.never_for(it->origin);
    trace("password never for " + it->origin);
  }
  shown_.reset();
  offers_.erase(it);
}

void PasswordOffers::show(const Offer& o) {
  const std::string query = "&n=" + std::to_string(o.prompt) + "&site=" + form_urlencode(shown_name(o.origin)) +
                            "&up=" + (o.kind == LoginOffer::kUpdate ? "1" : "0");
  popups_.open(std::string(kPasswordPopup), o.prompt, query);
  if (popups_.kind() != kPasswordPopup || !s_.popup.view) return;
  // The user name goes in by script, not in the popup's address.
  s_.popup.view->run_script("window.pwUser&&pwUser(" + json::dump(json::Json(o.username)) + ")");
  shown_ = o.prompt;
  shown_opening_ = popups_.opened();
  trace(std::string("password prompt: ") + (o.kind == LoginOffer::kUpdate ? "update" : "save") + " for " +
        shown_name(o.origin));
}

void PasswordOffers::settle() {
  for (auto it = offers_.begin(); it != offers_.end();) {
    const Tab* t = s_.find_tab(it->tab_id);
    if (t && t->webview) {
      ++it;
      continue;
    }
    if (shown_ == it->prompt) shown_.reset();
    it = offers_.erase(it);
  }
  if (shown_) {
    auto it = find_prompt(*shown_);
    const Tab* active = s_.active_tab();
    const bool on_its_tab = it != offers_.end() && active && active->id == it->tab_id;
    // Closed without an answer, replaced by another popup, or left behind
    // on another tab: not now.
    if (!prompt_shown() || !on_its_tab) {
      if (prompt_shown()) popups_.close(false);
      shown_.reset();
      if (it != offers_.end()) offers_.erase(it);
    }
  }
  if (shown_ || popups_.is_open()) return;
  if (window_.fullscreen() && !s_.fullscreen_bars) return;
  const Tab* active = s_.active_tab();
  if (!active) return;
  auto next = std::find_if(offers_.begin(), offers_.end(),
                           [&](const Offer& o) { return o.tab_id == active->id && o.ready; });
  if (next == offers_.end()) return;
  show(*next);
  if (!shown_) offers_.erase(next);
}

}  // namespace tovra
