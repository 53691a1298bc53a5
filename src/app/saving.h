#pragma once
// Writing the session and the local data: when the next save is due, what a
// failing save tells the user, and every way out of the program.
// Owns: AppState::save_at, dirty (cleared here once saved), exit_requested.
// Thread: the loop only.
#include <cstdint>
#include <string>

#include "app/app.h"

namespace tovra {

inline constexpr std::int64_t kSaveDelayMs = 4000;
inline constexpr std::uint32_t kSaveFailuresShown = 2;

class Saver {
 public:
  Saver(AppDeps& d, AppState& s) : d_(d), s_(s) {}

  // After each event: a save is due kSaveDelayMs after the first change.
  void schedule();
  // Saves when the deadline is due; true when it was.
  bool on_deadline(std::int64_t now);
  void save_session();
  // The reason the toolbar shows while saving keeps failing, else "".
  std::string save_error() const;
  // Every exit path: dirty marked, session and local data saved, exit asked.
  void save_and_exit();

 private:
  AppDeps& d_;
  AppState& s_;
  // Consecutive failed writes of the session, and the last reason.
  std::uint32_t session_failures_ = 0;
  std::string session_error_;
};

}  // namespace tovra
