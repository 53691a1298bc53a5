#pragma once
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "core/key_protector.h"

namespace tovra {

// Sealed files: "TVR1" + 12-byte nonce + ChaCha20-Poly1305 ciphertext + 16-byte
// tag, the magic as additional data. The key is one random 32-byte value per
// data directory, kept protected in "vault.key" and loaded once per Vault.
//
// Without a key everything still works, in plain files. A sealed file this
// run could not open is moved aside before its first save, never overwritten.
class Vault {
 public:
  // REQUIRES: `protector` outlives the Vault.
  Vault(std::string data_dir, KeyProtector& protector);
  Vault(const Vault&) = delete;
  Vault& operator=(const Vault&) = delete;

  // The content, or nothing when the file is missing or unreadable, or sealed
  // and not openable (no key, wrong key, damaged, cut). A file that is not in
  // the sealed format is returned as it is.
  std::optional<std::string> read_sealed(const std::string& path);

  // Seals `content` (plain when there is no key) and replaces `path` through
  // its ".tmp" twin. Failures are dropped; the old file then stays intact.
  void write_sealed(const std::string& path, std::string_view content);

  // Whether this run has a key (loads it on first use).
  bool has_key();

 private:
  struct Key {
    bool available = false;
    std::string bytes;  // 32 bytes when available
  };
  const Key& key();
  Key load_key();
  void mark_unopened(const std::string& path);
  void mark_opened(const std::string& path);
  // False when `path` could not be opened earlier and could not be moved aside now.
  bool set_aside_if_unopened(const std::string& path);

  const std::string data_dir_;
  KeyProtector& protector_;
  std::once_flag key_once_;
  Key key_;  // written once under key_once_, read-only afterwards
  std::mutex mu_;
  std::set<std::string> unopened_;  // GUARDED_BY(mu_)
};

}  // namespace tovra
