#pragma once
// The program's side of the password script in content tabs: reading what
// it asks, the rules of who may ask what, and the answers. A sent login is
// handed to the loop as an event (the prompt is the handler's); names and
// passwords are answered at once from the store.
// Never for a private tab, never for our own pages, and only for the top
// document or a frame of the top document's origin: an embedded stranger's
// frame is neither offered a save nor filled.
// Thread: the loop (the shell's callbacks run there).
#include <optional>
#include <string>
#include <string_view>

#include "api/events.h"
#include "api/password_asks.h"

namespace tovra {

class PasswordStore;

// Reads an ask from the script's query ("k=s|n|f", "&d=1" for a submit)
// and its header texts (percent-encoded UTF-8). The who-asks fields stay
// for the caller. Nothing for an unknown kind, bad encoding, or a field over
// the size a saved entry may have.
std::optional<PasswordAsk> read_password_ask(std::string_view query, std::string_view user_header,
                                             std::string_view password_header);

// The origin a login of this ask is kept under: the frame's, when the tab is
// not private and the frame shares the top page's origin; else nothing.
std::optional<std::string> login_origin_of(const PasswordAsk& ask);

// The page script with the channel's key and address spliced in.
std::string password_script(std::string_view key, std::string_view base);

class StorePasswordDesk final : public PasswordDesk {
 public:
  // REQUIRES: both outlive the desk.
  StorePasswordDesk(PasswordStore& store, EventProxy& proxy) : store_(store), proxy_(proxy) {}
  std::optional<std::string> answer(const PasswordAsk& ask) override;

 private:
  PasswordStore& store_;
  EventProxy& proxy_;
};

}  // namespace tovra
