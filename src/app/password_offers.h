#pragma once
// The offer to keep a password a page sent: whether there is one (not in a
// private tab, not on our own pages, not for a site the user said never for,
// not without a vault key, not when the store already has it), the prompt
// under the address field that asks (save, or update a saved user name's
// password), and the user's answer. An offer lives in memory only, one per
// tab, and is gone on Not now, when its prompt is dismissed, when its tab
// closes and when the tab moves to another site.
// Owns: the offers.
// Thread: the loop only.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/events.h"
#include "app/app.h"
#include "data/password_store.h"

namespace tovra {

class DataStore;
class PopupController;

// The popup kind that asks.
inline constexpr std::string_view kPasswordPopup = "pwsave";

class PasswordOffers {
 public:
  // REQUIRES: `data` outlives the offers (its password store keeps them).
  PasswordOffers(AppState& s, const Window& window, DataStore& data, PopupController& popups);

  void sent(const event::PasswordSent& p);
  // A navigation of the tab starts: a login it waited for is under way.
  void page_moved(std::uint64_t tab_id, const std::string& url);
  // The prompt numbered `prompt` was answered: "save", "never" or "later".
  void answer(std::uint64_t prompt, std::string_view choice);
  // After each event: offers of gone tabs are dropped, a dismissed prompt
  // drops its offer, and with no popup open the active tab's offer is shown.
  void settle();

  bool has_offer(std::uint64_t tab_id) const;

 private:
  struct Offer {
    std::uint64_t prompt = 0;
    std::uint64_t tab_id = 0;
    std::string origin;
    std::string site;  // the site of the page it came from
    std::string username;
    std::string password;
    LoginOffer kind = LoginOffer::kSave;
    bool ready = false;  // sent, not just started
  };
  std::vector<Offer>::iterator find(std::uint64_t tab_id);
  std::vector<Offer>::iterator find_prompt(std::uint64_t prompt);
  void drop(std::vector<Offer>::iterator it);
  bool prompt_shown() const;
  void show(const Offer& o);

  AppState& s_;
  const Window& window_;
  PasswordStore& store_;
  PopupController& popups_;
  std::vector<Offer> offers_;
  std::uint64_t next_prompt_ = 0;
  std::optional<std::uint64_t> shown_;
  std::uint64_t shown_opening_ = 0;
};

}  // namespace tovra
