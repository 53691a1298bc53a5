#pragma once
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/key_protector.h"

namespace tovra::linux_platform {

// Ties the vault key to the current user: it is sealed (ChaCha20-Poly1305,
// the entropy as additional data) under a per-user 32-byte master secret.
// The master secret lives in the desktop's Secret Service when one is already
// running and unlocked (never started, never prompted for), otherwise in
// <config_dir>/tovra/master.key, mode 0600 in a 0700 folder, outside the data
// directory so that copying the data directory does not carry the secret.
//
// Blob: version byte 1 + 12-byte nonce + ciphertext + 16-byte tag.
class LinuxKeyProtector : public KeyProtector {
 public:
  enum class SecretService { kUseIfRunning, kNever };

  // `config_dir` is the user's configuration folder (see default_config_dir).
  explicit LinuxKeyProtector(std::string config_dir,
                             SecretService secret_service = SecretService::kUseIfRunning);

  // $XDG_CONFIG_HOME when it is an absolute path, else $HOME/.config (the
  // password database's home when HOME is unset); "" when neither is known.
  static std::string default_config_dir();

  std::string master_key_path() const;

  // Makes a master secret on first use if none exists yet; never replaces one
  // that exists but cannot be read.
  std::optional<std::string> protect(std::string_view bytes, std::string_view entropy) override;
  // Tries every master secret this user has; never creates one.
  std::optional<std::string> unprotect(std::string_view blob, std::string_view entropy) override;

 private:
  enum class FileState { kMissing, kValid, kUnusable };
  FileState read_file_secret(std::string& out) const;
  std::optional<std::string> create_file_secret() const;

  const std::string config_dir_;
  const SecretService secret_service_;
  std::mutex mu_;  // serialises secret creation within this process
};

}  // namespace tovra::linux_platform
