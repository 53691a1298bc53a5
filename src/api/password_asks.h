#pragma once
// What the password script in a content tab's frames may ask the program,
// and the program's side of the answer. The shell fills in who asks from its
// own knowledge (the tab, whether it is private, the frame's origin as the
// engine reports it, the top page's address); only the fields' texts come
// from the page, and they are judged as a stranger's.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tovra {

struct PasswordAsk {
  enum class Kind {
    kSent,   // a form with a password was sent, or is about to be
    kNames,  // the user names saved for the frame's origin
    kFill,   // the password saved for one of them
  };
  Kind kind = Kind::kNames;
  std::uint64_t tab_id = 0;
  bool is_private = true;
  // The asking frame's origin as the engine named it ("https://host[:port]").
  std::string frame_origin;
  // The address the tab's top document shows, in the program's form.
  std::string top_url;
  std::string username;  // kSent, kFill
  std::string password;  // kSent
  // kSent: the page sent the form itself (a submit); false when the login
  // only looks under way (a click or Enter), to count once the page moves on.
  bool submitted = false;
};

// Answers asks on the loop thread, at once (the frame waits for it).
class PasswordDesk {
 public:
  virtual ~PasswordDesk() = default;
  // The JSON answer, or nothing to refuse the ask.
  virtual std::optional<std::string> answer(const PasswordAsk& ask) = 0;
};

}  // namespace tovra
