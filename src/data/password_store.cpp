// Saved sign-ins in memory and in their sealed file.
#include "data/password_store.h"

#include <algorithm>

#include "core/clock.h"
#include "core/files.h"
#include "core/json.h"
#include "core/trace.h"
#include "core/vault.h"

namespace tovra {
namespace {

constexpr const char* kFile = "passwords.json";

bool valid_entry(std::string_view origin, std::string_view username, std::string_view password) {
  return login_origin(origin) == origin && !password.empty() && username.size() <= kLoginFieldMax &&
         password.size() <= kLoginFieldMax;
}

}  // namespace

PasswordStore::PasswordStore(std::string data_dir, Vault& vault, const Clock& clock)
    : path_(files::join(data_dir, kFile)), vault_(vault), clock_(clock) {}

std::uint64_t PasswordStore::now() const { return static_cast<std::uint64_t>(clock_.unix_seconds()); }

Status PasswordStore::load() {
  std::lock_guard lock(mu_);
  ensure_loaded();
  return load_status_;
}

void PasswordStore::ensure_loaded() const {
  if (loaded_) return;
  loaded_ = true;
  auto text = vault_.read_sealed(path_);
  if (!text) {
    // Missing is a first run; what the vault could not open it keeps aside.
    if (!text.status().is_not_found()) {
      trace_status(kFile, text.status());
      load_status_ = text.status();
    }
    return;
  }
  if (auto parsed = parse_logins(*text)) {
    file_ = std::move(*parsed);
    return;
  }
  auto j = json::parse(*text);
  if (j && j->is_object() && json::get_int(*j, "v").value_or(0) > kLoginFileVersion) {
    newer_ = true;
    load_status_ = Status::unavailable(std::string(kFile) + " is from a newer version; kept as it is");
  } else {
    unparsed_ = true;
    load_status_ = Status::corruption(std::string(kFile) + " does not parse");
  }
  trace_status(kFile, load_status_);
}

bool PasswordStore::can_store() {
  {
    std::lock_guard lock(mu_);
    ensure_loaded();
    if (newer_) return false;
  }
  return vault_.has_key();
}

LoginOffer PasswordStore::offer_for(std::string_view origin, std::string_view username,
                                    std::string_view password) const {
  std::lock_guard lock(mu_);
  ensure_loaded();
  if (!valid_entry(origin, username, password) || newer_ || file_.never.count(std::string(origin)))
    return LoginOffer::kNone;
  for (const SavedLogin& l : file_.logins) {
    if (l.origin != origin || l.username != username) continue;
    return l.password == password ? LoginOffer::kNone : LoginOffer::kUpdate;
  }
  return LoginOffer::kSave;
}

Status PasswordStore::keep(std::string_view origin, std::string_view username, std::string_view password) {
  if (!valid_entry(origin, username, password)) return Status::invalid_argument("not a sign-in to keep");
  if (!vault_.has_key()) return Status::unavailable("no key to seal passwords with");
  std::lock_guard lock(mu_);
  ensure_loaded();
  if (newer_) return Status::unavailable(std::string(kFile) + " is from a newer version");
  const std::uint64_t t = now();
  auto it = std::find_if(file_.logins.begin(), file_.logins.end(),
                         [&](const SavedLogin& l) { return l.origin == origin && l.username == username; });
  if (it != file_.logins.end()) {
    if (it->password != password) {
      it->password = std::string(password);
      it->changed = t;
    }
  } else {
    if (file_.logins.size() >= kLoginCap) return Status::invalid_argument("too many saved passwords");
    file_.logins.push_back({std::string(origin), std::string(username), std::string(password), t, t, 0});
  }
  file_.never.erase(std::string(origin));
  dirty_ = true;
  return Status::ok();
}

std::vector<SavedLogin> PasswordStore::for_origin(std::string_view origin) const {
  std::lock_guard lock(mu_);
  ensure_loaded();
  std::vector<SavedLogin> out;
  for (const SavedLogin& l : file_.logins)
    if (l.origin == origin) out.push_back(l);
  std::stable_sort(out.begin(), out.end(), [](const SavedLogin& a, const SavedLogin& b) {
    return std::max(a.used, a.changed) > std::max(b.used, b.changed);
  });
  return out;
}

std::vector<SavedLogin> PasswordStore::all() const {
  std::lock_guard lock(mu_);
  ensure_loaded();
  return file_.logins;
}

void PasswordStore::mark_used(std::string_view origin, std::string_view username) {
  std::lock_guard lock(mu_);
  ensure_loaded();
  for (SavedLogin& l : file_.logins) {
    if (l.origin == origin && l.username == username) {
      l.used = now();
      dirty_ = true;
    }
  }
}

void PasswordStore::remove(std::string_view origin, std::string_view username) {
  std::lock_guard lock(mu_);
  ensure_loaded();
  const auto n = std::erase_if(file_.logins, [&](const SavedLogin& l) {
    return l.origin == origin && l.username == username;
  });
  if (n) dirty_ = true;
}

void PasswordStore::clear() {
  std::lock_guard lock(mu_);
  ensure_loaded();
  if (file_.logins.empty() && file_.never.empty()) return;
  file_ = {};
  dirty_ = true;
}

void PasswordStore::never_for(std::string_view origin) {
  if (login_origin(origin) != origin) return;
  std::lock_guard lock(mu_);
  ensure_loaded();
  if (file_.never.size() < kLoginCap && file_.never.insert(std::string(origin)).second) dirty_ = true;
}

bool PasswordStore::is_never(std::string_view origin) const {
  std::lock_guard lock(mu_);
  ensure_loaded();
  return file_.never.count(std::string(origin)) != 0;
}

std::vector<std::string> PasswordStore::never_sites() const {
  std::lock_guard lock(mu_);
  ensure_loaded();
  return {file_.never.begin(), file_.never.end()};
}

void PasswordStore::ask_again(std::string_view origin) {
  std::lock_guard lock(mu_);
  ensure_loaded();
  if (file_.never.erase(std::string(origin))) dirty_ = true;
}

std::size_t PasswordStore::remove_changed_since(std::uint64_t since) {
  std::lock_guard lock(mu_);
  ensure_loaded();
  const auto n = std::erase_if(file_.logins,
                               [&](const SavedLogin& l) { return std::max(l.changed, l.created) >= since; });
  if (n) dirty_ = true;
  return n;
}

std::size_t PasswordStore::import(const std::vector<SavedLogin>& logins) {
  if (!vault_.has_key()) return 0;
  std::lock_guard lock(mu_);
  ensure_loaded();
  if (newer_) return 0;
  std::size_t added = 0;
  const std::uint64_t t = now();
  for (const SavedLogin& in : logins) {
    if (!valid_entry(in.origin, in.username, in.password) || file_.logins.size() >= kLoginCap) continue;
    const bool known = std::any_of(file_.logins.begin(), file_.logins.end(), [&](const SavedLogin& l) {
      return l.origin == in.origin && l.username == in.username;
    });
    if (known) continue;
    file_.logins.push_back({in.origin, in.username, in.password, t, t, 0});
    ++added;
  }
  if (added) dirty_ = true;
  return added;
}

bool PasswordStore::needs_save() const {
  std::lock_guard lock(mu_);
  return dirty_;
}

Status PasswordStore::save_dirty() {
  std::string text;
  bool move_aside = false;
  {
    std::lock_guard lock(mu_);
    ensure_loaded();
    if (!dirty_) return Status::ok();
    // Without a key the vault would write the file in the clear.
    if (newer_) return Status::unavailable(std::string(kFile) + " is from a newer version");
    dirty_ = false;
    text = serialize_logins(file_);
    move_aside = unparsed_;
  }
  Status s;
  if (!vault_.has_key()) {
    s = Status::unavailable("no key to seal passwords with");
  } else if (move_aside) {
    auto moved = files::move_aside(path_, "invalid");
    if (moved) trace(std::string("data: kept ") + kFile + " as " + *moved);
    if (!moved && !moved.status().is_not_found())
      s = Status::io_error("not saved, to keep the file that did not parse: " + moved.status().message());
  }
  if (s.is_ok()) s = vault_.write_sealed(path_, text);
  std::lock_guard lock(mu_);
  if (s.is_ok()) {
    unparsed_ = false;
  } else {
    dirty_ = true;
    trace_status(kFile, s);
  }
  return s;
}

}  // namespace tovra
