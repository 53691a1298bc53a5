#include "core/vault.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "core/crypto.h"
#include "core/files.h"
#include "core/trace.h"

namespace tovra {
namespace {

constexpr std::string_view kMagic = "TVR1";
constexpr std::size_t kHeaderBytes = 4 + crypto::kNonceBytes;
constexpr std::size_t kMinSealedBytes = kHeaderBytes + crypto::kTagBytes;  // 32

}  // namespace

Vault::Vault(std::string data_dir, KeyProtector& protector)
    : data_dir_(std::move(data_dir)), protector_(protector) {}

const Vault::Key& Vault::key() {
  std::call_once(key_once_, [this] {
    key_ = load_key();
    if (!key_.available) trace("vault: no key, files are saved plain: " + key_.missing);
  });
  return key_;
}

bool Vault::has_key() { return key().available; }

Vault::Key Vault::load_key() {
  auto none = [](std::string why) { return Key{false, {}, std::move(why), false}; };
  const std::string path = files::join(data_dir_, "vault.key");
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    // Only a key file that is certainly absent is replaced by a new one; any
    // other doubt leaves the run without a key rather than orphan old files.
    if (errno != ENOENT && errno != ENOTDIR) {
      return none("vault.key cannot be checked: " + std::string(std::strerror(errno)));
    }
    std::string fresh = crypto::random_bytes(crypto::kKeyBytes);
    auto blob = protector_.protect(fresh, kVaultKeyEntropy);
    if (!blob) return none("a new key cannot be protected for this user");
    Status written = files::write_new(path, *blob, path + ".tmp");
    if (written.is_ok()) return {true, std::move(fresh), {}, true};
    // Someone else may have made the key first: then use theirs.
    if (!files::exists(path)) return none("vault.key cannot be written: " + written.to_string());
  }
  auto blob = files::read(path);
  if (!blob) return none("vault.key cannot be read: " + blob.status().to_string());
  auto bytes = protector_.unprotect(*blob, kVaultKeyEntropy);
  if (!bytes) return none("vault.key does not open for this user (another user's, or damaged)");
  if (bytes->size() != crypto::kKeyBytes) return none("vault.key holds a key of the wrong size");
  return {true, std::move(*bytes), {}, false};
}

Result<std::string> Vault::read_sealed(const std::string& path) {
  auto data = files::read(path);
  if (!data) {
    // What could not be read may still be precious: it is kept, not replaced.
    if (!data.status().is_not_found()) mark_unopened(path);
    return data.status();
  }
  if (data->size() < kMinSealedBytes || std::string_view(*data).substr(0, 4) != kMagic) {
    mark_opened(path);
    return data;
  }
  const Key& k = key();
  if (!k.available) {
    mark_unopened(path);
    return Status::corruption(path + " is sealed and this run has no key: " + k.missing);
  }
  std::string_view all(*data);
  auto plain = crypto::aead_open(k.bytes, all.substr(4, crypto::kNonceBytes), kMagic,
                                 all.substr(kHeaderBytes));
  if (!plain) {
    mark_unopened(path);
    std::string msg = path + ": the seal does not open (wrong key, damaged or cut)";
    if (k.made_now) msg += "; vault.key was made new this run, so files sealed before need the old one";
    return Status::corruption(msg);
  }
  mark_opened(path);
  return std::move(*plain);
}

Status Vault::write_sealed(const std::string& path, std::string_view content) {
  const Key& k = key();
  std::string bytes;
  if (k.available) {
    const std::string nonce = crypto::random_bytes(crypto::kNonceBytes);
    bytes.reserve(content.size() + kMinSealedBytes);
    bytes.append(kMagic);
    bytes.append(nonce);
    bytes.append(crypto::aead_seal(k.bytes, nonce, kMagic, content));
  } else {
    bytes.assign(content);
  }
  // Never write over what this run could not open.
  if (Status s = set_aside_if_unopened(path); !s.is_ok()) return s;
  return files::write_replace(path, bytes, files::replace_extension(path, "tmp"));
}

void Vault::mark_unopened(const std::string& path) {
  std::lock_guard lock(mu_);
  unopened_.insert(path);
}

void Vault::mark_opened(const std::string& path) {
  std::lock_guard lock(mu_);
  unopened_.erase(path);
}

Status Vault::set_aside_if_unopened(const std::string& path) {
  std::lock_guard lock(mu_);
  auto it = unopened_.find(path);
  if (it == unopened_.end()) return Status::ok();
  auto moved = files::move_aside(path, "unopened");
  if (!moved && !moved.status().is_not_found()) {
    return Status::io_error("not saved, to keep the file this run could not open: " +
                            moved.status().message());
  }
  // Moved aside, or already gone: either way nothing is left to lose.
  if (moved) trace("vault: kept " + path + " as " + *moved);
  unopened_.erase(it);
  return Status::ok();
}

}  // namespace tovra
