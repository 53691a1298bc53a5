#include "app/saving.h"

#include "app/session.h"
#include "core/files.h"
#include "core/trace.h"
#include "core/vault.h"
#include "data/data_store.h"
#include "settings/settings.h"

namespace tovra {

void Saver::schedule() {
  if ((s_.dirty || d_.data.needs_save()) && !s_.save_at) s_.save_at = d_.clock.now_ms() + kSaveDelayMs;
}

bool Saver::on_deadline(std::int64_t now) {
  if (!s_.save_at || *s_.save_at > now) return false;
  s_.save_at.reset();
  save_session();
  // Each failed file is traced by the store, stays dirty and counts in save_health().
  d_.data.save_dirty().ignore_error();
  return true;
}

std::string Saver::save_error() const {
  // One failure may be passing (a file briefly locked); two in a row, with
  // nothing saved between, is worth telling the user.
  if (const SaveHealth h = d_.data.save_health(); h.failed_saves >= kSaveFailuresShown) return h.last_error;
  if (d_.settings.failed_saves_in_a_row() >= kSaveFailuresShown)
    return d_.settings.last_save_status().to_string();
  return session_failures_ >= kSaveFailuresShown ? session_error_ : std::string();
}

void Saver::save_session() {
  if (!s_.dirty) return;
  const Status saved = d_.vault.write_sealed(files::join(d_.data_dir, "session.json"),
                                             serialize_session(session_from_state(s_)));
  if (saved.is_ok()) {
    s_.dirty = false;
    session_failures_ = 0;
    return;
  }
  // Stays dirty, so the next save deadline tries again.
  trace_status("session.json", saved).ignore_error();
  ++session_failures_;
  session_error_ = saved.to_string();
}

void Saver::save_and_exit() {
  // The user asked for no saved sign-ins to outlive the run: the file is
  // rewritten empty below, with the never-ask list gone too.
  if (d_.settings.get().clear_passwords_on_exit) {
    d_.data.passwords().clear();
    trace("clear on exit: saved passwords deleted");
  }
  s_.dirty = true;
  save_session();
  d_.data.save_dirty().ignore_error();  // traced by the store, file by file
  s_.exit_requested = true;
}

}  // namespace tovra
