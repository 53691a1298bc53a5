#include "core/vault.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "core/crypto.h"
#include "core/files.h"

namespace tovra {
namespace {

constexpr std::string_view kMagic = "TVR1";
constexpr std::size_t kHeaderBytes = 4 + crypto::kNonceBytes;
constexpr std::size_t kMinSealedBytes = kHeaderBytes + crypto::kTagBytes;  // 32
constexpr int kMaxAsideNames = 1000;

// rename() that never replaces an existing target: EEXIST instead.
int rename_no_replace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  // The file system cannot do it atomically; the check-then-rename gap is
  // acceptable because one browser owns a data directory at a time.
  struct stat st {};
  if (::lstat(to.c_str(), &st) == 0) {
    errno = EEXIST;
    return -1;
  }
  return ::rename(from.c_str(), to.c_str());
}

// Writes a complete file at `path` only if none exists there, so a key made
// here can never replace one that another process just made.
bool write_new_file(const std::string& path, std::string_view bytes) {
  const std::string tmp = path + ".tmp";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = true;
  for (std::size_t off = 0; ok && off < bytes.size();) {
    ssize_t n = ::write(fd, bytes.data() + off, bytes.size() - off);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else off += static_cast<std::size_t>(n);
  }
  ok = ok && ::fsync(fd) == 0;
  if (::close(fd) != 0) ok = false;
  ok = ok && rename_no_replace(tmp, path) == 0;
  if (!ok) {
    const int saved = errno;  // the caller tells "someone else made it" by EEXIST
    ::unlink(tmp.c_str());
    errno = saved;
  }
  return ok;
}

}  // namespace

Vault::Vault(std::string data_dir, KeyProtector& protector)
    : data_dir_(std::move(data_dir)), protector_(protector) {}

const Vault::Key& Vault::key() {
  std::call_once(key_once_, [this] { key_ = load_key(); });
  return key_;
}

bool Vault::has_key() { return key().available; }

Vault::Key Vault::load_key() {
  const std::string path = files::join(data_dir_, "vault.key");
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    // Only a key file that is certainly absent is replaced by a new one; any
    // other doubt leaves the run without a key rather than orphan old files.
    if (errno != ENOENT && errno != ENOTDIR) return {};
    std::string fresh = crypto::random_bytes(crypto::kKeyBytes);
    auto blob = protector_.protect(fresh, kVaultKeyEntropy);
    if (!blob) return {};
    if (write_new_file(path, *blob)) return {true, std::move(fresh)};
    if (errno != EEXIST) return {};
    // Someone else made the key first: use theirs.
  }
  auto blob = files::read(path);
  if (!blob) return {};
  auto bytes = protector_.unprotect(*blob, kVaultKeyEntropy);
  if (!bytes || bytes->size() != crypto::kKeyBytes) return {};
  return {true, std::move(*bytes)};
}

std::optional<std::string> Vault::read_sealed(const std::string& path) {
  auto data = files::read(path);
  if (!data) return std::nullopt;
  if (data->size() < kMinSealedBytes || std::string_view(*data).substr(0, 4) != kMagic) {
    mark_opened(path);
    return std::move(data).ok_value();
  }
  const Key& k = key();
  std::optional<std::string> plain;
  if (k.available) {
    std::string_view all(*data);
    plain = crypto::aead_open(k.bytes, all.substr(4, crypto::kNonceBytes), kMagic,
                              all.substr(kHeaderBytes));
  }
  if (!plain) {
    mark_unopened(path);
    return std::nullopt;
  }
  mark_opened(path);
  return plain;
}

void Vault::write_sealed(const std::string& path, std::string_view content) {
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
  if (!set_aside_if_unopened(path)) return;  // never write over what we could not open
  (void)files::write_replace(path, bytes, files::replace_extension(path, "tmp"));
}

void Vault::mark_unopened(const std::string& path) {
  std::lock_guard lock(mu_);
  unopened_.insert(path);
}

void Vault::mark_opened(const std::string& path) {
  std::lock_guard lock(mu_);
  unopened_.erase(path);
}

bool Vault::set_aside_if_unopened(const std::string& path) {
  std::lock_guard lock(mu_);
  auto it = unopened_.find(path);
  if (it == unopened_.end()) return true;
  for (int i = 0; i < kMaxAsideNames; ++i) {
    std::string target = path + ".unopened";
    if (i > 0) target += "." + std::to_string(i);
    if (rename_no_replace(path, target) == 0 || errno == ENOENT) {
      // Moved aside, or already gone: either way nothing is left to lose.
      unopened_.erase(it);
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

}  // namespace tovra
