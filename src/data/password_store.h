#pragma once
// Saved sign-ins: the origin, user name and password of each, and the sites
// the user never wants asked about. Kept in "passwords.json", sealed with the
// vault key like history and bookmarks, and never written at all without a
// key: a password is not stored in the clear.
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/status.h"

namespace tovra {

class Clock;
class Vault;

struct SavedLogin {
  std::string origin;    // "scheme://host[:port]", as login_origin gives it
  std::string username;  // may be empty (a form with a password field only)
  std::string password;  // never empty
  std::uint64_t created = 0;  // unix seconds
  std::uint64_t changed = 0;  // when the password was last set
  std::uint64_t used = 0;     // when it was last filled; 0 never
  bool operator==(const SavedLogin&) const = default;
};

inline constexpr std::size_t kLoginFieldMax = 1024;  // bytes of a user name or password
inline constexpr std::size_t kLoginCap = 5000;       // entries kept

// The origin sign-ins are kept under: http(s) only, never our own pages, no
// user part, scheme and host lower-case, a default port dropped.
std::optional<std::string> login_origin(std::string_view url);

// What a page's sent form offers to keep.
enum class LoginOffer { kNone, kSave, kUpdate };

// The file format: {"v":1,"logins":[...],"never":[...]}. All or nothing: one
// bad entry rejects the text; a newer version is rejected (never rewritten).
struct LoginFile {
  std::vector<SavedLogin> logins;
  std::set<std::string> never;
};
inline constexpr int kLoginFileVersion = 1;
std::string serialize_logins(const LoginFile& file);
std::optional<LoginFile> parse_logins(std::string_view text);

// CSV as other browsers export it: a header row naming at least "url",
// "username" and "password" (any order, other columns ignored), quoted fields
// with "" for a quote, commas and line breaks inside quotes, CRLF or LF, an
// optional UTF-8 byte-order mark. Rows without a usable origin or password
// are skipped. Nothing when the text has no such header or a quote is left
// open.
std::optional<std::vector<SavedLogin>> logins_from_csv(std::string_view csv);
// "name,url,username,password" with every field quoted where it needs to be.
std::string logins_to_csv(const std::vector<SavedLogin>& logins);

// Thread rules: every member may be called from any thread except
// save_dirty. One mutex guards the entries; the file is written outside it.
class PasswordStore {
 public:
  // REQUIRES: `vault` and `clock` outlive the store.
  PasswordStore(std::string data_dir, Vault& vault, const Clock& clock);
  PasswordStore(const PasswordStore&) = delete;
  PasswordStore& operator=(const PasswordStore&) = delete;

  // Loads now instead of at first use; the same status on every call. A
  // file that opened and did not parse is moved aside before the first save.
  Status load();
  // Whether passwords can be kept: the vault has a key.
  bool can_store();

  // What to ask after a form for `origin` was sent with these fields.
  LoginOffer offer_for(std::string_view origin, std::string_view username, std::string_view password) const;
  // Keeps the entry (new, or the saved user name's new password). Fails,
  // changing nothing, when there is no key, the origin is not one
  // login_origin gives, the password is empty, or a field is too long.
  Status keep(std::string_view origin, std::string_view username, std::string_view password);
  // The entries of `origin`, most recently used first.
  std::vector<SavedLogin> for_origin(std::string_view origin) const;
  std::vector<SavedLogin> all() const;
  void mark_used(std::string_view origin, std::string_view username);
  void remove(std::string_view origin, std::string_view username);
  void clear();

  void never_for(std::string_view origin);
  bool is_never(std::string_view origin) const;
  // The sites never asked about, sorted.
  std::vector<std::string> never_sites() const;
  // The site is asked about again.
  void ask_again(std::string_view origin);
  // Removes the entries whose password was set at or after `since` (0: every
  // entry); the never list stays. Returns how many went.
  std::size_t remove_changed_since(std::uint64_t since);

  // Adds what is not kept yet (same origin and user name: the saved one
  // stays). Returns how many were added.
  std::size_t import(const std::vector<SavedLogin>& logins);

  bool needs_save() const;
  // Writes the file sealed when it changed; a failure keeps it marked and is
  // returned. REQUIRES: one caller at a time.
  Status save_dirty();

 private:
  void ensure_loaded() const;  // REQUIRES: mu_ held
  std::uint64_t now() const;

  const std::string path_;
  Vault& vault_;
  const Clock& clock_;
  mutable std::mutex mu_;
  mutable bool loaded_ = false;      // GUARDED_BY(mu_)
  mutable LoginFile file_;           // GUARDED_BY(mu_)
  mutable Status load_status_;       // GUARDED_BY(mu_)
  mutable bool unparsed_ = false;    // GUARDED_BY(mu_)
  mutable bool newer_ = false;       // GUARDED_BY(mu_): a newer program's file, kept as it is
  bool dirty_ = false;               // GUARDED_BY(mu_)
};

}  // namespace tovra
