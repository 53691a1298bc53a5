#pragma once
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "core/key_protector.h"
#include "core/status.h"

namespace tovra {

// Sealed files: "TVR1" + 12-byte nonce + ChaCha20-Poly1305 ciphertext + 16-byte
// tag, the magic as additional data. The key is one random 32-byte value per
// data directory, kept protected in "vault.key" and loaded once per Vault.
//
// Without a key everything still works, in plain files. A file this run could
// not open (sealed without a key that opens it) or could not read is moved
// aside to "<name>.unopened" (".1", ".2", ... when taken) before its first
// save, never overwritten.
//
// Thread rules: read_sealed, write_sealed and has_key may be called from any
// thread. Calls on one path do not order each other: each file needs one
// writer at a time (its owner), or the last rename wins.
class Vault {
 public:
  // REQUIRES: `protector` outlives the Vault.
  Vault(std::string data_dir, KeyProtector& protector);
  Vault(const Vault&) = delete;
  Vault& operator=(const Vault&) = delete;

  // The content of `path`; a file that is not in the sealed format is
  // returned as it is. Failures: not found when it is missing; an I/O error
  // when it cannot be read; corruption when it is sealed and does not open,
  // the message saying why (no key this run and the key's own failure, or a
  // seal that fails its check: wrong key, damaged or cut).
  Result<std::string> read_sealed(const std::string& path);

  // Seals `content` (plain when there is no key) and replaces `path` through
  // its ".tmp" twin. On failure the old file stays intact; when `path` could
  // not be opened this run and cannot be moved aside, nothing is written.
  Status write_sealed(const std::string& path, std::string_view content);

  // Whether this run has a key (loads it on first use).
  bool has_key();

 private:
  struct Key {
    bool available = false;
    std::string bytes;     // 32 bytes when available
    std::string missing;   // why there is none, when not available
    bool made_now = false;  // created by this run: older sealed files cannot open with it
  };
  const Key& key();
  Key load_key();
  void mark_unopened(const std::string& path);
  void mark_opened(const std::string& path);
  // Moves `path` aside when this run could not open it; ok when there is
  // nothing to keep, the failure when it is still in the way.
  Status set_aside_if_unopened(const std::string& path);

  const std::string data_dir_;
  KeyProtector& protector_;
  std::once_flag key_once_;
  Key key_;  // written once under key_once_, read-only afterwards
  std::mutex mu_;
  std::set<std::string> unopened_;  // GUARDED_BY(mu_)
};

}  // namespace tovra
